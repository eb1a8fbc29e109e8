/*
 * Parses header text into an ordered list and serves lookups and iterators over it. Names match
 * without case, and repeated names stay separate entries in the order they came. An iterator walks
 * its own copy of the list, so headers appended later do not show up in it.
 */
#include "headers.h"

#include <cwctype>

namespace standin {

namespace {

std::wstring trim(const std::wstring& s) {
  const size_t begin = s.find_first_not_of(L" \t");
  // Nothing but blanks gives an empty string. Past this point the second search must succeed: " a
  // b " gives begin 1 and last 3, so 3 characters, "a b".
  if (begin == std::wstring::npos) return {};
  return s.substr(begin, s.find_last_not_of(L" \t") + 1 - begin);
}

}  // namespace

bool sameName(const std::wstring& a, const std::wstring& b) {
  // Case folding goes character by character, so names of different length cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

HeaderList parseHeaderLines(const std::wstring& text) {
  HeaderList list;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(L'\n', at);
    // The last line needs no newline; at then becomes size + 1 and ends the loop.
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(at, end - at);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    at = end + 1;
    const size_t colon = line.find(L':');
    // Blank lines and lines without a colon are dropped. Only the first colon splits, so "X: a:b"
    // keeps "a:b" as its value.
    if (colon == std::wstring::npos) continue;
    list.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return list;
}

HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
  if (!name || !value) return E_POINTER;
  if (at_ >= list_.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);  // past the last header
  if (HRESULT hr = giveString(name, list_[at_].first); FAILED(hr)) return hr;
  return giveString(value, list_[at_].second);
}

HRESULT HeaderIterator::get_HasCurrentHeader(BOOL* has) {
  if (!has) return E_POINTER;
  *has = at_ < list_.size();
  return S_OK;
}

HRESULT HeaderIterator::MoveNext(BOOL* has) {
  if (!has) return E_POINTER;
  // The position stops at the end, so further calls keep answering FALSE.
  if (at_ < list_.size()) ++at_;
  *has = at_ < list_.size();
  return S_OK;
}

HRESULT HeaderStore::get(LPCWSTR name, LPWSTR* value) const {
  if (!name || !value) return E_POINTER;
  *value = nullptr;
  // With repeated names the first one wins; getAll gives them all.
  for (const auto& [n, v] : list)
    if (sameName(n, name)) return giveString(value, v);
  return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

HRESULT HeaderStore::getAll(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** out) const {
  if (!name || !out) return E_POINTER;
  // No match is no error: the caller gets an iterator that has no current header.
  HeaderList matching;
  for (const auto& entry : list)
    if (sameName(entry.first, name)) matching.push_back(entry);
  *out = new HeaderIterator(std::move(matching));
  return S_OK;
}

HRESULT HeaderStore::contains(LPCWSTR name, BOOL* out) const {
  if (!name || !out) return E_POINTER;
  *out = FALSE;
  for (const auto& entry : list)
    if (sameName(entry.first, name)) *out = TRUE;
  return S_OK;
}

HRESULT HeaderStore::iterator(ICoreWebView2HttpHeadersCollectionIterator** out) const {
  if (!out) return E_POINTER;
  *out = new HeaderIterator(list);
  return S_OK;
}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (!name || !value) return E_POINTER;
  // Adds even when the name is there already, and keeps name and value untrimmed.
  store.list.emplace_back(name, value);
  return S_OK;
}

}  // namespace standin
