/*
 * One HeaderStore does the searching for both request and response headers; their COM classes only
 * forward to it. Lookups that can give several results return a HeaderIterator, which owns its
 * list and so does not depend on the collection that made it. The code that builds a request or
 * response fills store.list directly, before the shell sees the object.
 */
#pragma once
// HTTP header collections as the runtime hands them out: in order, names matched without case,
// with the iterator over them.
#include <string>
#include <utility>
#include <vector>

#include "com.h"
#include "stubs.h"

namespace standin {

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// "Name: value" lines, as CreateWebResourceResponse takes them.
HeaderList parseHeaderLines(const std::wstring& text);
// Compares the whole name without case: "ETag" and "etag" are the same.
bool sameName(const std::wstring& a, const std::wstring& b);

class HeaderIterator final : public Com<StubICoreWebView2HttpHeadersCollectionIterator> {
 public:
  // Takes the list by value, so the iterator stays valid when the collection changes or goes away.
  explicit HeaderIterator(HeaderList list) : list_(std::move(list)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override;
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override;

 private:
  HeaderList list_;
  // Index of the current header, from 0 to list_.size(); the size itself means past the end, which
  // is also where an empty list starts.
  size_t at_ = 0;
};

// What request and response headers share.
class HeaderStore {
 public:
  HeaderList list;
  // The first value of that name, or ERROR_NOT_FOUND as an HRESULT with *value null.
  HRESULT get(LPCWSTR name, LPWSTR* value) const;
  HRESULT getAll(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** out) const;
  HRESULT contains(LPCWSTR name, BOOL* out) const;
  HRESULT iterator(ICoreWebView2HttpHeadersCollectionIterator** out) const;
};

// The shell can read these headers; only GetHeader, GetHeaders, Contains and GetIterator are
// carried out, and other methods go to the stub base.
class RequestHeaders final : public Com<StubICoreWebView2HttpRequestHeaders> {
 public:
  HeaderStore store;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    return store.get(name, value);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override {
    return store.getAll(name, out);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* out) override {
    return store.contains(name, out);
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    return store.iterator(out);
  }
};

// Unlike request headers, these can grow through AppendHeader after they were made.
class ResponseHeaders final : public Com<StubICoreWebView2HttpResponseHeaders> {
 public:
  HeaderStore store;
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    return store.get(name, value);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override {
    return store.getAll(name, out);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* out) override {
    return store.contains(name, out);
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    return store.iterator(out);
  }
};

}  // namespace standin
