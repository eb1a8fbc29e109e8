#include "launcher/app/preference.h"

namespace vm {

Preference PreferenceStore::snapshot() const {
  std::lock_guard lock(mu_);
  return p_;
}

void PreferenceStore::replace(Preference p) {
  std::lock_guard lock(mu_);
  p_ = std::move(p);
}

std::string PreferenceStore::dataPath() const {
  std::lock_guard lock(mu_);
  return p_.DataPath;
}

void PreferenceStore::setDataPath(std::string path) {
  std::lock_guard lock(mu_);
  p_.DataPath = std::move(path);
}

std::string PreferenceStore::lang() const {
  std::lock_guard lock(mu_);
  return p_.Lang;
}

std::string PreferenceStore::setLang(std::string code) {
  std::lock_guard lock(mu_);
  p_.Lang = std::move(code);
  return p_.Lang;
}

bool PreferenceStore::enableSpeedLimit() const {
  std::lock_guard lock(mu_);
  return p_.EnableSpeedLimit;
}

bool PreferenceStore::setEnableSpeedLimit(bool value) {
  std::lock_guard lock(mu_);
  p_.EnableSpeedLimit = value;
  return p_.EnableSpeedLimit;
}

int64_t PreferenceStore::maxDownloadSpeed() const {
  std::lock_guard lock(mu_);
  return p_.MaxDownloadSpeed;
}

int64_t PreferenceStore::setMaxDownloadSpeed(int64_t value) {
  std::lock_guard lock(mu_);
  p_.MaxDownloadSpeed = value;
  return p_.MaxDownloadSpeed;
}

}  // namespace vm
