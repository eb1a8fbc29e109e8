/*
 * Forwards each named accessor to get or set, which lock the mutex for that one call. Two calls in
 * a row are therefore not one step; snapshot reads all fields from the same moment.
 */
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
  return get(&Preference::DataPath);
}
void PreferenceStore::setDataPath(std::string path) {
  set(&Preference::DataPath, std::move(path));
}
std::string PreferenceStore::lang() const {
  return get(&Preference::Lang);
}
// Returns the value read back under the same lock, so a concurrent setter cannot slip in between.
std::string PreferenceStore::setLang(std::string code) {
  return set(&Preference::Lang, std::move(code));
}
bool PreferenceStore::enableSpeedLimit() const {
  return get(&Preference::EnableSpeedLimit);
}
bool PreferenceStore::setEnableSpeedLimit(bool v) {
  return set(&Preference::EnableSpeedLimit, v);
}
int64_t PreferenceStore::maxDownloadSpeed() const {
  return get(&Preference::MaxDownloadSpeed);
}
int64_t PreferenceStore::setMaxDownloadSpeed(int64_t v) {
  return set(&Preference::MaxDownloadSpeed, v);
}

}  // namespace vm
