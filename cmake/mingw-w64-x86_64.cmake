# Cross-compiles kanaro for 64-bit Windows with MinGW-w64 on Linux.
# Programs built for Windows run under Wine wherever CMake or CTest starts
# them (tests, test discovery), through tools/wine-run.sh and a Wine prefix of
# the build tree's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KANARO_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which the win32
# model of this compiler lacks. Its thread library is linked statically.
set(CMAKE_C_COMPILER ${KANARO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KANARO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KANARO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KANARO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL of the compiler's: the programs need only what Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
