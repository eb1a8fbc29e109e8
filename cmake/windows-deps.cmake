# The Windows build's libraries, as scripts/setup-windows leaves them: one folder per library
# below LAUNCHER_WINDOWS_DEPS (a link to the folder of the source version built).
set(LAUNCHER_WINDOWS_DEPS "${CMAKE_SOURCE_DIR}/build/windows-deps" CACHE PATH
    "Libraries built for Windows by scripts/setup-windows")
foreach(dep curl simdjson libdeflate cpp-httplib googletest)
  if(NOT EXISTS "${LAUNCHER_WINDOWS_DEPS}/${dep}/include")
    message(FATAL_ERROR "${dep} for Windows not found in ${LAUNCHER_WINDOWS_DEPS}: "
                        "run scripts/setup-windows")
  endif()
endforeach()

function(launcher_windows_library name dep file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${LAUNCHER_WINDOWS_DEPS}/${dep}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${LAUNCHER_WINDOWS_DEPS}/${dep}/include")
endfunction()

launcher_windows_library(windeps::curl curl libcurl.a)
# Static libcurl with Schannel: the Winsock, crypto and security libraries it calls.
set_target_properties(windeps::curl PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt;secur32;advapi32;winmm")
launcher_windows_library(windeps::simdjson simdjson libsimdjson.a)
launcher_windows_library(windeps::deflate libdeflate libdeflate.a)
add_library(windeps::httplib INTERFACE IMPORTED GLOBAL)
set_target_properties(windeps::httplib PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${LAUNCHER_WINDOWS_DEPS}/cpp-httplib/include"
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32")

# GoogleTest's own package files, found through the cross toolchain's search root.
list(APPEND CMAKE_FIND_ROOT_PATH "${LAUNCHER_WINDOWS_DEPS}/googletest")

set(LAUNCHER_CURL windeps::curl)
set(LAUNCHER_SIMDJSON windeps::simdjson)
set(LAUNCHER_DEFLATE windeps::deflate)
set(LAUNCHER_HTTPLIB windeps::httplib)
set(LAUNCHER_CRYPTO "")
set(LAUNCHER_SSL "")
# The system libraries the platform code calls.
set(LAUNCHER_WINDOWS_LIBS ws2_32 iphlpapi crypt32 bcrypt secur32 wintrust shell32 ole32 version
    advapi32 userenv ntdll)
include("${CMAKE_CURRENT_LIST_DIR}/webview2_sdk.cmake")
