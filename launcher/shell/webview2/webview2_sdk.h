#pragma once
// The WebView2 SDK's header as mingw-w64 can use it: with the uuid of every interface declared,
// so that __uuidof and IID_PPV_ARGS work. Include this instead of <WebView2.h>.
#include <objbase.h>

#include <WebView2.h>

#include <webview2_uuids.h>
