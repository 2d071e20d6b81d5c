# Cross build for Windows x64 with Debian's mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QLN_MINGW_TRIPLE x86_64-w64-mingw32)
# The runtime's thread model: posix (winpthreads) unless told otherwise. The release
# preset takes win32, which links no winpthreads: nothing we ship uses std::thread.
set(QLN_MINGW_THREADS posix CACHE STRING "Thread model of the mingw-w64 runtime: posix or win32")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QLN_MINGW_THREADS)
set(CMAKE_C_COMPILER   ${QLN_MINGW_TRIPLE}-gcc-${QLN_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${QLN_MINGW_TRIPLE}-g++-${QLN_MINGW_THREADS})
set(CMAKE_RC_COMPILER  ${QLN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QLN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the programs must start on a bare Windows without mingw DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
