/*
 * Locates both media programs with find_tool.
 */
#include "tools/media_tools.h"

#include "tools/find_tool.h"

namespace vidora {

MediaTools locate_media_tools() { return MediaTools{find_tool("ffmpeg"), find_tool("ffprobe")}; }

}  // namespace vidora
