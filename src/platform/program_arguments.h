// The program's own arguments and standard streams, as the core expects
// them on every system.
//
// Call both from main() before anything reads an argument or a stream; the
// results may then be used from any thread.
#pragma once

#include <string>
#include <vector>

namespace vidora {

/// The arguments after the program's name, as UTF-8 text. POSIX passes
/// argv on unchanged; Windows hands main() its arguments in the narrow code
/// page, which loses what lies outside it, so they come from the wide
/// command line there.
[[nodiscard]] std::vector<std::string> program_arguments(int argc, char** argv);

/// Makes standard input, output and error carry bytes unchanged. Windows'
/// C runtime otherwise turns line feeds into CR LF and back; nothing to do
/// on POSIX.
void use_binary_standard_streams();

}  // namespace vidora
