#pragma once
// The web view's settings (ICoreWebView2Settings up to Settings6): every switch keeps its value,
// starting from the runtime's default, and every change is recorded.
#include <map>
#include <string>

#include "com.h"
#include "stubs.h"

namespace standin {

class Settings final : public Com<StubICoreWebView2Settings6> {
 public:
  Settings();
  // Each switch by its property name ("AreDevToolsEnabled": false).
  const std::map<std::string, bool>& values() const { return values_; }
  bool value(const std::string& name) const { return values_.at(name); }

#define STANDIN_SWITCH(Name)                                   \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    return get(#Name, value);                                  \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    return put(#Name, value);                                  \
  }
  STANDIN_SWITCH(IsScriptEnabled)
  STANDIN_SWITCH(IsWebMessageEnabled)
  STANDIN_SWITCH(AreDefaultScriptDialogsEnabled)
  STANDIN_SWITCH(IsStatusBarEnabled)
  STANDIN_SWITCH(AreDevToolsEnabled)
  STANDIN_SWITCH(AreDefaultContextMenusEnabled)
  STANDIN_SWITCH(AreHostObjectsAllowed)
  STANDIN_SWITCH(IsZoomControlEnabled)
  STANDIN_SWITCH(IsBuiltInErrorPageEnabled)
  STANDIN_SWITCH(AreBrowserAcceleratorKeysEnabled)
  STANDIN_SWITCH(IsPasswordAutosaveEnabled)
  STANDIN_SWITCH(IsGeneralAutofillEnabled)
  STANDIN_SWITCH(IsPinchZoomEnabled)
  STANDIN_SWITCH(IsSwipeNavigationEnabled)
#undef STANDIN_SWITCH

 private:
  HRESULT get(const char* name, BOOL* value);
  HRESULT put(const char* name, BOOL value);
  std::map<std::string, bool> values_;
};

}  // namespace standin
