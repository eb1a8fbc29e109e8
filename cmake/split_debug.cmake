# A Release executable goes to players without its debug information: it is compiled with it,
# and after the link the build moves it into NAME.debug beside the executable (kept with the
# release, it turns a crash log's module offsets into functions and lines) and strips the
# executable, leaving a link to that file (.gnu_debuglink) that debuggers follow. Other build
# types keep the information in the executable.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  string(APPEND CMAKE_C_FLAGS_RELEASE " -g")
  string(APPEND CMAKE_CXX_FLAGS_RELEASE " -g")
endif()

function(launcher_split_debug_info target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "A Release build moves the debug information out with objcopy, "
                        "which was not found (binutils).")
  endif()
  set(exe "$<TARGET_FILE:${target}>")
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "${exe}" "${exe}.debug"
    COMMAND "${CMAKE_OBJCOPY}" --strip-all "--add-gnu-debuglink=${exe}.debug" "${exe}"
    COMMENT "Moving the debug information of ${target} into its .debug file"
    VERBATIM)
endfunction()
