#pragma once
// COM on the calling thread for as long as a piece of shell work needs it: the shell's dialogs
// and its handlers are apartment-threaded objects.
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include <memory>

namespace vm::windows {

// Joins the calling thread to a single-threaded apartment and leaves it again at the end of
// the scope. A thread that is in an apartment already stays in it: ok() tells whether that
// one is single-threaded too.
class ComApartment {
 public:
  ComApartment()
      : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // False when the thread is in a multi-threaded apartment (or COM failed).
  bool ok() const { return SUCCEEDED(result_); }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// An owned interface pointer, released at the end of its life.
struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface>
using ComPtr = std::unique_ptr<Interface, ComRelease>;

}  // namespace vm::windows
