#pragma once
// The COM plumbing of the stand-in's objects: reference counts, QueryInterface over the IIDs a
// stub class carries, an owning pointer, and the strings the runtime hands out (CoTaskMemAlloc,
// the caller frees them).
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "stub_support.h"

namespace standin {

// One object answering every interface of its stub's chain, IUnknown included; E_NOINTERFACE
// for any other.
template <class Stub>
class Com : public Stub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (!Stub::implements(riid)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<Stub*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// Holds one reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over the reference of a new object.
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For a caller's out parameter: a reference of the caller's own.
  T* copy() const {
    if (p_) p_->AddRef();
    return p_;
  }

 private:
  T* p_ = nullptr;
};

// Event registration tokens, unique in the process.
int64_t nextToken();

// A copy of `text` for an out parameter, allocated as the runtime allocates it.
LPWSTR taskString(const std::wstring& text);
// Answers an LPWSTR* out parameter.
HRESULT giveString(LPWSTR* out, const std::wstring& text);

std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);
// A wide string from the caller, "" for null.
inline std::wstring fromCaller(LPCWSTR text) {
  return text ? std::wstring(text) : std::wstring();
}

}  // namespace standin
