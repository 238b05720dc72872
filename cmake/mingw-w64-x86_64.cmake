# Cross build for 64-bit Windows with Debian's mingw-w64 compilers. The
# "-posix" compilers are the ones whose libstdc++ has std::thread and
# std::mutex (on winpthreads); the "-win32" ones lack them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VIDORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VIDORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIDORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VIDORA_MINGW_TRIPLE}-windres)

# Only the cross sysroot is searched for libraries, headers and packages, so
# that nothing built for this machine leaks into the Windows programs; host
# programs (the compilers' helpers, Python) still come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VIDORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the programs then need no DLL of the compiler beside them
# and import only system libraries (KERNEL32, msvcrt, WS2_32, ...).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under wine; CTest and GoogleTest's discovery start them
# through this.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
