# vidora_layer(<target> [PUBLIC <libs>...] [PRIVATE <libs>...]
#              SOURCES <files>... [TESTS <files>...] [TEST_TARGET <target>])
#
# One static library per layer of the program, made in the folder that holds
# it. Its headers are reachable only as "<folder>/<name>.h" through an
# include root of its own, which the library hands on only to what links it:
# a file sees the headers of its own layer and of the layers it links, so an
# include that points up the stack fails to build instead of waiting for a
# reviewer. TESTS go into core_tests, which links every layer, or into the
# TEST_TARGET named (a shell whose tests need a display has its own).
function(vidora_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "TEST_TARGET" "PUBLIC;PRIVATE;SOURCES;TESTS")
  if(NOT LAYER_TEST_TARGET)
    set(LAYER_TEST_TARGET core_tests)
  endif()
  # The folder as the includes name it: "media", "shell/headless", "config".
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^\\.\\./")
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()

  add_library(${target} STATIC ${LAYER_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC vidora_flags ${LAYER_PUBLIC} PRIVATE ${LAYER_PRIVATE})
  target_sources(${LAYER_TEST_TARGET} PRIVATE ${LAYER_TESTS})
  target_link_libraries(${LAYER_TEST_TARGET} PRIVATE ${target})
endfunction()
