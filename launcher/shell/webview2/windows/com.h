#pragma once
// The little COM the shell needs without WRL: an owning interface pointer, and event and
// completion handlers made from lambdas.
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace vm::shell::webview2 {

template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Com& operator=(Com other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Com() { reset(); }

  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // For an out parameter: what it held is released first.
  T** put() {
    reset();
    return &p_;
  }
  // Takes a reference of its own to `raw`.
  static Com share(T* raw) {
    Com c;
    c.p_ = raw;
    if (raw) raw->AddRef();
    return c;
  }
  template <class U>
  Com<U> query(const IID& iid) const {
    Com<U> other;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// The text a COM call allocated, freed with CoTaskMemFree.
class CoText {
 public:
  CoText() = default;
  CoText(const CoText&) = delete;
  CoText& operator=(const CoText&) = delete;
  ~CoText() { ::CoTaskMemFree(p_); }
  LPWSTR* put() { return &p_; }
  const wchar_t* get() const { return p_ ? p_ : L""; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  LPWSTR p_ = nullptr;
};

// IUnknown for an object of one interface I, whose identity is `iid`: counted, deleted with
// its last reference (the first is its maker's).
template <class I>
class Unknown : public I {
 public:
  explicit Unknown(const IID& iid) : iid_(iid) {}
  virtual ~Unknown() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, iid_) || IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID iid_;
  std::atomic<ULONG> refs_{1};
};

// A handler interface I (one Invoke method) carried out by a function.
template <class I, class... A>
class Handler final : public Unknown<I> {
 public:
  Handler(const IID& iid, std::function<HRESULT(A...)> fn) : Unknown<I>(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE Invoke(A... args) override { return fn_(args...); }

 private:
  std::function<HRESULT(A...)> fn_;
};

template <class I, class M>
struct HandlerOf;
template <class I, class... A>
struct HandlerOf<I, HRESULT (STDMETHODCALLTYPE I::*)(A...)> {
  using type = Handler<I, A...>;
};

// A new handler (one reference, the caller's) for interface I with identity `iid`.
template <class I, class F>
Com<I> makeHandler(const IID& iid, F fn) {
  using H = typename HandlerOf<I, decltype(&I::Invoke)>::type;
  Com<I> c;
  *c.put() = new H(iid, std::move(fn));
  return c;
}

}  // namespace vm::shell::webview2
