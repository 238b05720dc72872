# Run as a script: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<symbol>
#                        -DNAMESPACE=<ns> -P EmbedText.cmake
#
# Writes a C++ source that defines `std::string_view NAMESPACE::NAME()`
# returning the bytes of INPUT, so that scripts and pictures stay files of
# their own in the tree and still live in the program's memory.
file(READ ${INPUT} content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\n"
  "constexpr char kBytes[] = {${bytes}'\\0'};\n"
  "}  // namespace\n"
  "std::string_view ${NAME}() { return {kBytes, ${byte_count}}; }\n"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
