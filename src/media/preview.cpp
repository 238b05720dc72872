#include "media/preview.h"

#include <fmt/format.h>

#include <system_error>

#include "core/random_tag.h"
#include "media/mp4_picture.h"
#include "media/preview_key.h"
#include "platform/child_watch.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "records/picture_source.h"

namespace vidora {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNotFound = "Vídeo não encontrado.";
constexpr const char* kCannotRun = "Erro ao gerar prévia leve: ";
constexpr const char* kFailed = "Não foi possível gerar a prévia compatível deste vídeo.";

bool exists_now(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::status(path, error));
}

// A name beside the final one that no other run uses. It keeps the ".mp4"
// ending, from which ffmpeg picks its container.
fs::path partial_path_for(const fs::path& final_path) {
  fs::path partial = final_path;
  partial.replace_filename(final_path.stem());
  partial += fmt::format(".partial-{}.mp4", random_tag());
  return partial;
}

void remove_quietly(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
}

// Runs ffmpeg into a private file and moves the finished copy into place.
Expected<void> make_copy(const fs::path& source, const fs::path& final_path, const VideoItem& video,
                         const MediaTools& tools) {
  fs::path partial = partial_path_for(final_path);
  ProcessOptions options;
  // ffmpeg reads interactive commands from its standard input; a shell whose
  // own input carries requests (the headless one) must not lend it that pipe.
  options.input = InputMode::kEmpty;
  options.output = OutputMode::kInherit;
  options.error = OutputMode::kInherit;
  options.console = ConsoleWindow::kHidden;
  auto process = Process::start(tools.ffmpeg, preview_ffmpeg_args(source, partial, video), options);
  if (!process) return fail(kCannotRun + process.error().text());
  // The page waits for this answer; a source that never delivers must not
  // keep it waiting for ever. An ended run fails like any other.
  ChildWatch time_limit(*process, {}, tools.preview_time_limit);
  auto status = process->wait();
  if (!status) {
    remove_quietly(partial);
    return fail(kCannotRun + status.error().text());
  }
  if (*status != 0) {
    remove_quietly(partial);
    return fail(kFailed);
  }
  // ffmpeg succeeds without a picture when the source has none to give (a
  // file of sound alone); such a copy would play nothing either.
  auto picture = mp4_has_picture(partial);
  if (!picture || !*picture) {
    remove_quietly(partial);
    if (!picture) return fail(kCannotRun + picture.error().text());
    return fail(kFailed);
  }
  std::error_code error;
  fs::rename(partial, final_path, error);
  if (error) {
    remove_quietly(partial);
    // Another request for the same copy may have put its own in place.
    if (exists_now(final_path)) return {};
    return fail(kCannotRun + system_error_from(error).text());
  }
  return {};
}

// The scan's record of `id`, which says which picture to copy and how; a
// default one, for ffmpeg's own choice, when there is none to read.
VideoItem scanned_record(AppState& state, const std::string& id) {
  auto scanned = state.scanned_videos.lock();
  if (scanned.poisoned()) return {};
  auto found = scanned->find(id);
  return found != scanned->end() ? found->second : VideoItem{};
}

// A copy in place is reused when it holds a picture. Earlier versions kept
// the copy of a source with sound alone, which plays nothing: it goes, and is
// made again (which fails again for such a source, and leaves nothing).
bool reusable(const fs::path& copy) {
  if (!exists_now(copy)) return false;
  if (mp4_has_picture(copy).value_or(false)) return true;
  remove_quietly(copy);
  return false;
}

}  // namespace

std::string preview_file_name(const std::string& id, std::uint64_t key) {
  return fmt::format("vidora_preview_{}_{:016x}.mp4", id, key);
}

std::vector<std::string> preview_ffmpeg_args(const fs::path& source, const fs::path& output,
                                             const VideoItem& video) {
  std::vector<std::string> args = {"-y",    "-hide_banner", "-loglevel",
                                   "error", "-i",           native_path_bytes(source)};
  std::vector<std::string> map = picture_map_args(video);
  if (!map.empty()) {
    args.insert(args.end(), map.begin(), map.end());
    // A map of the picture drops ffmpeg's own choice of sound as well.
    args.insert(args.end(), {"-map", "0:a:0?"});
  }
  // The short side is held even (and at least 2) like the long one, which
  // ffmpeg makes even itself: x264 takes no odd size.
  std::string filters =
      "scale=w='if(gte(iw,ih),-2,max(2,2*trunc(min(720,iw)/2)))':"
      "h='if(gte(iw,ih),max(2,2*trunc(min(720,ih)/2)),-2)',fps=30,format=yuv420p";
  if (video.interlaced) filters = fmt::format("{},{}", kDeinterlaceFilter, filters);
  args.insert(args.end(), {"-t", "45", "-vf", std::move(filters), "-c:v", "libx264", "-preset",
                           "ultrafast", "-crf", "24", "-c:a", "aac", "-b:a", "96k", "-movflags",
                           "+faststart", native_path_bytes(output)});
  return args;
}

Expected<std::string> prepare_preview_proxy(const std::string& id, AppState& state) {
  // A poisoned registry answers like an unknown id: the page can do nothing
  // else with either.
  const Expected<fs::path> source = state.media_registry->lookup(id);
  if (!source) return fail(kNotFound);

  // Unreadable metadata is no error: it only changes the key, and ffmpeg
  // then decides whether the source can be read at all.
  SourceStamp stamp = read_source_stamp(*source);
  fs::path copy =
      state.preview_folder /
      path_from_utf8(preview_file_name(id, preview_cache_key(*source, stamp, kPreviewRecipe)));
  // The same path means the same id and the same source: calls that meet
  // here share one run and answer alike. The check for an existing copy is
  // part of the run, so a call that comes after a run ended reuses its copy.
  return state.preview_runs.run(copy, [&]() -> Expected<std::string> {
    if (!reusable(copy)) {
      if (auto made = make_copy(*source, copy, scanned_record(state, id), state.media_tools);
          !made) {
        return std::unexpected(made.error());
      }
    }
    return register_media(state, id + "_proxy", copy);
  });
}

}  // namespace vidora
