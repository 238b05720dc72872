/*
 * Hands back argv after the program's name unchanged; the standard streams need no change.
 */
#include "platform/program_arguments.h"

namespace vidora {

std::vector<std::string> program_arguments(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

void use_binary_standard_streams() {}

}  // namespace vidora
