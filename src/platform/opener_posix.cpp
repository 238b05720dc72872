#include "platform/opener.h"

namespace vidora {

// A bare name: the process layer looks it up on PATH when it starts it.
std::string opener_program() { return "xdg-open"; }

}  // namespace vidora
