/*
 * Keeps the switches in one map keyed by property name, which the getters and setters made by
 * STANDIN_SWITCH pass in as text. The COM calls are held to the UI thread, and the map has no lock
 * of its own.
 */
#include "settings.h"

#include "control.h"
#include "ui_thread.h"

namespace standin {

// Every name given to STANDIN_SWITCH needs an entry here, spelled the same: get() looks it up with
// at(), which throws for a missing key.
Settings::Settings()
    : values_{
          // The runtime's defaults: all on but the password autosave.
          {"IsScriptEnabled", true},
          {"IsWebMessageEnabled", true},
          {"AreDefaultScriptDialogsEnabled", true},
          {"IsStatusBarEnabled", true},
          {"AreDevToolsEnabled", true},
          {"AreDefaultContextMenusEnabled", true},
          {"AreHostObjectsAllowed", true},
          {"IsZoomControlEnabled", true},
          {"IsBuiltInErrorPageEnabled", true},
          {"AreBrowserAcceleratorKeysEnabled", true},
          {"IsPasswordAutosaveEnabled", false},
          {"IsGeneralAutofillEnabled", true},
          {"IsPinchZoomEnabled", true},
          {"IsSwipeNavigationEnabled", true},
      } {}

HRESULT Settings::get(const char* name, BOOL* value) {
  if (!value) return E_POINTER;
  if (!onUiThread()) return RPC_E_WRONG_THREAD;
  *value = values_.at(name);
  return S_OK;
}

HRESULT Settings::put(const char* name, BOOL value) {
  if (!onUiThread()) {
    // A refused write is recorded with its error and changes nothing; a refused read leaves no
    // record.
    record(std::string("ICoreWebView2Settings.put_") + name + " RPC_E_WRONG_THREAD");
    return RPC_E_WRONG_THREAD;
  }
  values_[name] = value != FALSE;
  record(std::string("ICoreWebView2Settings.put_") + name + " " + (value ? "1" : "0"));
  return S_OK;
}

}  // namespace standin
