# The WebView2 SDK as scripts/setup-windows restores it (the NuGet package's own tree below
# LAUNCHER_WINDOWS_DEPS/webview2), made usable by mingw-w64:
# - WebView2.h includes "EventToken.h", which mingw names in lower case;
# - `__uuidof` needs a uuid declaration per interface, which MSVC reads from MIDL_INTERFACE and
#   mingw does not: they are generated from the header into webview2_uuids.h;
# - WebView2EnvironmentOptions.h needs WRL, which mingw lacks: the shell implements the options
#   interface itself and never includes that header.
# Gives the INTERFACE target windeps::webview2 and LAUNCHER_WEBVIEW2_LOADER_DLL (the x64 loader,
# copied beside the executable) with LAUNCHER_WEBVIEW2_LICENSE (its terms, copied with it).
set(_wv2 "${LAUNCHER_WINDOWS_DEPS}/webview2")
set(_wv2_header "${_wv2}/build/native/include/WebView2.h")
if(NOT EXISTS "${_wv2_header}")
  message(FATAL_ERROR "the WebView2 SDK not found in ${_wv2}: run scripts/setup-windows")
endif()
set(LAUNCHER_WEBVIEW2_LOADER_DLL "${_wv2}/build/native/x64/WebView2Loader.dll")
set(LAUNCHER_WEBVIEW2_LICENSE "${_wv2}/LICENSE.txt")

set(_wv2_gen "${CMAKE_BINARY_DIR}/webview2-sdk")
file(MAKE_DIRECTORY "${_wv2_gen}")
file(WRITE "${_wv2_gen}/EventToken.h.new" "// Generated: WebView2.h names mingw's eventtoken.h with capitals.\n#pragma once\n#include <eventtoken.h>\n")
file(COPY_FILE "${_wv2_gen}/EventToken.h.new" "${_wv2_gen}/EventToken.h" ONLY_IF_DIFFERENT)
file(REMOVE "${_wv2_gen}/EventToken.h.new")

# One declaration per MIDL_INTERFACE("guid") Name of the header.
file(READ "${_wv2_header}" _wv2_text)
string(REGEX MATCHALL "MIDL_INTERFACE\\(\"[0-9A-Fa-f-]+\"\\)[ \t\r\n]+[A-Za-z0-9_]+" _wv2_decls
       "${_wv2_text}")
set(_uuids "// Generated from WebView2.h: the uuid of each interface, for __uuidof under mingw-w64.\n#pragma once\n")
foreach(decl IN LISTS _wv2_decls)
  string(REGEX REPLACE "MIDL_INTERFACE\\(\"([0-9A-Fa-f-]+)\"\\)[ \t\r\n]+([A-Za-z0-9_]+)" "\\1;\\2"
         _pair "${decl}")
  list(GET _pair 0 _guid)
  list(GET _pair 1 _name)
  string(REGEX REPLACE "^(........)-(....)-(....)-(....)-(............)$" "\\1;\\2;\\3;\\4\\5"
         _parts "${_guid}")
  list(GET _parts 0 _d1)
  list(GET _parts 1 _d2)
  list(GET _parts 2 _d3)
  list(GET _parts 3 _d4)
  string(REGEX REPLACE "(..)" ", 0x\\1" _d4 "${_d4}")
  set(_bytes "0x${_d1}, 0x${_d2}, 0x${_d3}${_d4}")
  string(APPEND _uuids "__CRT_UUID_DECL(${_name}, ${_bytes})\n")
endforeach()
file(WRITE "${_wv2_gen}/webview2_uuids.h.new" "${_uuids}")
file(COPY_FILE "${_wv2_gen}/webview2_uuids.h.new" "${_wv2_gen}/webview2_uuids.h" ONLY_IF_DIFFERENT)
file(REMOVE "${_wv2_gen}/webview2_uuids.h.new")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_wv2_header}")

add_library(windeps::webview2 INTERFACE IMPORTED GLOBAL)
set_target_properties(windeps::webview2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_wv2}/build/native/include;${_wv2_gen}"
  INTERFACE_LINK_LIBRARIES "ole32;oleaut32;shlwapi;user32;gdi32;shcore")
