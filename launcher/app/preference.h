#pragma once
// The player's settings (preference.json beside the executable) and the store that lets the
// call tasks read and write them without tearing.
#include <cstdint>
#include <mutex>
#include <string>

#include "launcher/base/json.h"

namespace vm {

struct Preference {
  std::string DataPath;
  std::string Lang;
  bool EnableSpeedLimit = false;
  int64_t MaxDownloadSpeed = 1024;  // KiB per second
};

// Every read and write of a field is indivisible; the download loop reads the speed fields at
// every block while the page may change them.
class PreferenceStore {
 public:
  Preference snapshot() const;
  void replace(Preference p);

  std::string dataPath() const;
  void setDataPath(std::string path);
  std::string lang() const;
  std::string setLang(std::string code);
  bool enableSpeedLimit() const;
  bool setEnableSpeedLimit(bool value);
  int64_t maxDownloadSpeed() const;
  int64_t setMaxDownloadSpeed(int64_t value);

 private:
  template <class T>
  T get(T Preference::*field) const {
    std::lock_guard lock(mu_);
    return p_.*field;
  }
  template <class T>
  T set(T Preference::*field, T value) {
    std::lock_guard lock(mu_);
    p_.*field = std::move(value);
    return p_.*field;
  }

  mutable std::mutex mu_;
  Preference p_;
};

}  // namespace vm

template <>
struct vm::json::Schema<vm::Preference> {
  static constexpr auto fields =
      std::make_tuple(field("dataPath", &Preference::DataPath), field("lang", &Preference::Lang),
                      field("enableSpeedLimit", &Preference::EnableSpeedLimit),
                      field("maxDownloadSpeed", &Preference::MaxDownloadSpeed));
};
