# The third-party libraries of the Windows build, made from what Debian
# ships for this machine. None of them is looked up with find_package: their
# package files would hand the cross compiler this machine's system include
# folder, whose C library headers break the Windows build.

# Header-only libraries are taken from a folder of their own that holds
# nothing else, so no other system header becomes reachable.
set(VIDORA_HEADER_ONLY_ROOT ${CMAKE_BINARY_DIR}/third-party-headers)
function(vidora_header_folder name probe)
  find_path(VIDORA_${name}_HEADERS ${probe} PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  if(NOT VIDORA_${name}_HEADERS)
    message(FATAL_ERROR "The headers of ${name} (${probe}) are not installed")
  endif()
  string(REGEX REPLACE "/[^/]+$" "" folder ${probe})
  file(MAKE_DIRECTORY ${VIDORA_HEADER_ONLY_ROOT})
  if(NOT EXISTS ${VIDORA_HEADER_ONLY_ROOT}/${folder})
    file(CREATE_LINK ${VIDORA_${name}_HEADERS}/${folder} ${VIDORA_HEADER_ONLY_ROOT}/${folder}
         SYMBOLIC)
  endif()
endfunction()

vidora_header_folder(nlohmann_json nlohmann/json.hpp)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE
                           ${VIDORA_HEADER_ONLY_ROOT})

# fmt compiled once from the definitions its headers carry: Debian builds
# no fmt library for Windows.
vidora_header_folder(fmt fmt/format-inl.h)
add_library(vidora_fmt STATIC ${CMAKE_CURRENT_LIST_DIR}/fmt_library.cpp)
target_include_directories(vidora_fmt SYSTEM PUBLIC ${VIDORA_HEADER_ONLY_ROOT})
add_library(fmt::fmt ALIAS vidora_fmt)

# GoogleTest compiled from Debian's sources (the googletest package).
set(VIDORA_GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH
    "GoogleTest's source folder, compiled for the Windows build")
if(NOT EXISTS ${VIDORA_GOOGLETEST_SOURCE}/src/gtest-all.cc)
  message(FATAL_ERROR "GoogleTest's sources are not in ${VIDORA_GOOGLETEST_SOURCE}")
endif()
add_library(vidora_gtest STATIC ${VIDORA_GOOGLETEST_SOURCE}/src/gtest-all.cc)
target_include_directories(vidora_gtest SYSTEM PUBLIC ${VIDORA_GOOGLETEST_SOURCE}/include)
target_include_directories(vidora_gtest PRIVATE ${VIDORA_GOOGLETEST_SOURCE})
target_link_libraries(vidora_gtest PUBLIC Threads::Threads)
add_library(vidora_gtest_main STATIC ${VIDORA_GOOGLETEST_SOURCE}/src/gtest_main.cc)
target_link_libraries(vidora_gtest_main PUBLIC vidora_gtest)
add_library(GTest::gtest ALIAS vidora_gtest)
add_library(GTest::gtest_main ALIAS vidora_gtest_main)

# libgcrypt and libgpg-error, which it stands on, from Debian's mingw-w64
# packages (libgcrypt-mingw-w64-dev, libgpg-error-mingw-w64-dev): the
# signature checks of updates. Only the cross sysroot is searched (the
# toolchain file says so), and the static archives are named, so that the
# programs import system DLLs only; libgpg-error uses Winsock.
function(vidora_static_library name archive header)
  find_library(VIDORA_${name}_ARCHIVE NAMES ${archive})
  find_path(VIDORA_${name}_HEADERS ${header})
  if(NOT VIDORA_${name}_ARCHIVE OR NOT VIDORA_${name}_HEADERS)
    message(FATAL_ERROR "The static ${archive} and ${header} of the Windows build are not "
                        "installed (scripts/install-deps windows)")
  endif()
  add_library(${name}::${name} STATIC IMPORTED)
  set_target_properties(${name}::${name} PROPERTIES IMPORTED_LOCATION ${VIDORA_${name}_ARCHIVE}
                        INTERFACE_INCLUDE_DIRECTORIES ${VIDORA_${name}_HEADERS})
endfunction()
vidora_static_library(libgpg-error libgpg-error.a gpg-error.h)
set_target_properties(libgpg-error::libgpg-error PROPERTIES INTERFACE_LINK_LIBRARIES ws2_32)
vidora_static_library(libgcrypt libgcrypt.a gcrypt.h)
set_target_properties(libgcrypt::libgcrypt PROPERTIES
                      INTERFACE_LINK_LIBRARIES libgpg-error::libgpg-error)
