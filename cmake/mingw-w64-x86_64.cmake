# Cross-compiles for Windows x64 with Debian's mingw-w64 in its posix threads model, so that
# std::thread and std::mutex work. The runtime libraries are linked statically: the .exe runs
# on Windows (and under wine) without any DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_ASM_COMPILER ${MINGW_TRIPLE}-gcc-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# winpthread is pulled in statically as a whole so that no libwinpthread-1.dll is needed.
set(_mingw_static "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_mingw_static}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_mingw_static}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_mingw_static}")

# Unicode Win32 entry points, and nothing older than Windows 7. mingw's time.h offers the
# reentrant localtime_r and gmtime_r with _POSIX_THREAD_SAFE_FUNCTIONS.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                        _POSIX_THREAD_SAFE_FUNCTIONS)

# ctest and gtest_discover_tests run the test programs through wine.
find_program(_wine NAMES wine wine64)
if(_wine AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_wine})
endif()
