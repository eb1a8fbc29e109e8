#pragma once
// One web resource request as the WebResourceRequested event carries it: the request with its
// headers, the response the shell creates (CreateWebResourceResponse) and puts, a deferral, and
// what the test is told of the answer.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "headers.h"

namespace standin {

class Request final : public Com<StubICoreWebView2WebResourceRequest> {
 public:
  Request(std::wstring uri, std::wstring method, HeaderList headers);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return giveString(uri, uri_); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    return giveString(method, method_);
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

 private:
  std::wstring uri_, method_;
  Ref<RequestHeaders> headers_;
};

class Response final : public Com<StubICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, LPCWSTR reason, LPCWSTR headerLines);
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
    return giveString(reason, reason_);
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

 private:
  Ref<IStream> content_;
  int status_;
  std::wstring reason_;
  Ref<ResponseHeaders> headers_;
};

class Deferral final : public Com<StubICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> completed) : completed_(std::move(completed)) {}
  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  std::function<void()> completed_;  // emptied by the first Complete
};

// What the test learns of an answer. Header names are written in lower case.
struct ResourceAnswer {
  std::string uri;
  bool filtered = false;  // a filter matched, so the shell's handlers saw it
  bool answered = false;  // a handler put a response
  int64_t status = 0;
  std::string reason;
  std::map<std::string, std::string> headers;
  int64_t length = 0;
  uint32_t crc32 = 0;
  std::string base64;  // the body itself when it is small
};

class ResourceArgs final : public Com<StubICoreWebView2WebResourceRequestedEventArgs> {
 public:
  // `done` gets the answer once the handlers have returned and every deferral is complete; on
  // the UI thread.
  ResourceArgs(Ref<Request> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
               std::function<void(ResourceAnswer)> done);
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

  // After the handlers have run: the answer now, or once the last deferral completes.
  void handlersDone(const std::string& uri);

 private:
  void finish();

  Ref<Request> request_;
  Ref<ICoreWebView2WebResourceResponse> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  std::function<void(ResourceAnswer)> done_;
  std::string uri_;
  int open_ = 1;  // the handlers' turn, then one per deferral not yet complete
};

// Reads the answer from any response object, through its interface alone.
ResourceAnswer readAnswer(ICoreWebView2WebResourceResponse* response);

}  // namespace standin
