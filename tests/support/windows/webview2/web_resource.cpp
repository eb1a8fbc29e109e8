/*
 * Carries one resource request through the shell's handlers and turns their response into a
 * ResourceAnswer. Handlers read the Request, may set a Response, and may take deferrals to answer
 * later. ResourceArgs counts what is still open; handlersDone and each completed deferral call
 * finish(), and the last one reads the response and calls done_. The reading goes through the COM
 * interfaces alone, as a real consumer would do it.
 */
#include "web_resource.h"

#include <cctype>
#include <vector>

#include "control.h"
#include "launcher/base/crc32.h"
#include "ui_thread.h"

namespace standin {

namespace {

constexpr size_t kBodyShown = 4096;  // bodies up to this size are sent whole

// Standard base64 with padding: three bytes make four digits. The single byte "M" (0x4D) gives
// chunk 0x4D0000, digits 19 and 16, so "TQ==".
std::string base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to uint8_t keeps bytes above 0x7F from being sign-extended over the rest of the
    // chunk.
    uint32_t chunk = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 2]);
    out += digits[(chunk >> 18) & 63];
    out += digits[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[chunk & 63] : '=';
  }
  return out;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, hence the cast to unsigned char.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Request::Request(std::wstring uri, std::wstring method, HeaderList headers)
    : uri_(std::move(uri)),
      method_(std::move(method)),
      headers_(Ref<RequestHeaders>::adopt(new RequestHeaders)) {
  // The list goes in directly, with its order and any repeated names kept.
  headers_->store.list = std::move(headers);
}

HRESULT Request::get_Content(IStream** content) {
  if (!content) return E_POINTER;
  *content = nullptr;  // requests of the page carry no body
  return S_OK;
}

HRESULT Request::get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = headers_.copy();
  return S_OK;
}

Response::Response(IStream* content, int status, LPCWSTR reason, LPCWSTR headerLines)
    : content_(content),
      status_(status),
      reason_(fromCaller(reason)),
      headers_(Ref<ResponseHeaders>::adopt(new ResponseHeaders)) {
  // The header text is split once, here; later changes go through the headers object.
  headers_->store.list = parseHeaderLines(fromCaller(headerLines));
}

HRESULT Response::get_Content(IStream** content) {
  if (!content) return E_POINTER;
  *content = content_.copy();
  return S_OK;
}

HRESULT Response::put_Content(IStream* content) {
  record("ICoreWebView2WebResourceResponse.put_Content");
  // Replaces the stream; readAnswer reads whichever one is set when the answer is made.
  content_ = Ref<IStream>(content);
  return S_OK;
}

HRESULT Response::get_Headers(ICoreWebView2HttpResponseHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = headers_.copy();
  return S_OK;
}

HRESULT Response::get_StatusCode(int* status) {
  if (!status) return E_POINTER;
  *status = status_;
  return S_OK;
}

HRESULT Response::put_StatusCode(int status) {
  record("ICoreWebView2WebResourceResponse.put_StatusCode " + std::to_string(status));
  status_ = status;
  return S_OK;
}

HRESULT Response::put_ReasonPhrase(LPCWSTR reason) {
  record("ICoreWebView2WebResourceResponse.put_ReasonPhrase " + quoted(reason));
  reason_ = fromCaller(reason);
  return S_OK;
}

HRESULT Deferral::Complete() {
  // completed_ is emptied as it is handed on, so a second Complete() finds nothing and the count
  // in ResourceArgs drops only once per deferral.
  if (!completed_) return E_UNEXPECTED;  // completed once already
  // The answer goes on from the UI thread's queue, whichever thread completes.
  postToUi(std::exchange(completed_, nullptr));
  return S_OK;
}

ResourceArgs::ResourceArgs(Ref<Request> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                           std::function<void(ResourceAnswer)> done)
    : request_(std::move(request)), context_(context), done_(std::move(done)) {}

HRESULT ResourceArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
  if (!request) return E_POINTER;
  *request = request_.copy();
  return S_OK;
}

HRESULT ResourceArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
  if (!response) return E_POINTER;
  *response = response_.copy();
  return S_OK;
}

HRESULT ResourceArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  // Only the UI thread may set the response, even under a deferral. A later call replaces an
  // earlier response.
  if (!onUiThread()) return RPC_E_WRONG_THREAD;
  response_ = Ref<ICoreWebView2WebResourceResponse>(response);
  return S_OK;
}

HRESULT ResourceArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (!deferral) return E_POINTER;
  // One more finish() is now needed before the answer can go out.
  ++open_;
  AddRef();  // held until the deferral completes
  *deferral = new Deferral([this] {
    // finish() comes before Release(), which may drop the last reference and destroy this object.
    finish();
    Release();
  });
  return S_OK;
}

HRESULT ResourceArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  if (!context) return E_POINTER;
  *context = context_;
  return S_OK;
}

// Called once the handlers have returned. The uri is stored first because finish() may build the
// answer right away, when no deferral is open.
void ResourceArgs::handlersDone(const std::string& uri) {
  uri_ = uri;
  finish();
}

void ResourceArgs::finish() {
  // With open_ at 2, the first call leaves 1 and returns, and the second leaves 0 and answers. An
  // empty done_ means the answer has gone out already.
  if (--open_ > 0 || !done_) return;
  // No response from the handlers gives a default answer, which still gets its uri and the
  // filtered mark.
  ResourceAnswer answer = response_ ? readAnswer(response_.get()) : ResourceAnswer{};
  answer.uri = uri_;
  answer.filtered = true;
  // done_ is emptied before it runs, so it cannot be called twice.
  std::exchange(done_, nullptr)(std::move(answer));
}

// Reads status, reason, headers and body in turn. A part that fails is left at its default or at
// what was read so far, and the rest is still read.
ResourceAnswer readAnswer(ICoreWebView2WebResourceResponse* response) {
  ResourceAnswer answer;
  answer.answered = true;
  int status = 0;
  response->get_StatusCode(&status);
  answer.status = status;
  LPWSTR reason = nullptr;
  if (SUCCEEDED(response->get_ReasonPhrase(&reason)) && reason) answer.reason = utf8(reason);
  ::CoTaskMemFree(reason);

  Ref<ICoreWebView2HttpResponseHeaders> headers;
  ICoreWebView2HttpResponseHeaders* rawHeaders = nullptr;
  ICoreWebView2HttpHeadersCollectionIterator* rawIterator = nullptr;
  if (SUCCEEDED(response->get_Headers(&rawHeaders)) && rawHeaders) {
    // The getter returned a reference that the caller owns; adopt takes it over without adding
    // another.
    headers = Ref<ICoreWebView2HttpResponseHeaders>::adopt(rawHeaders);
    if (SUCCEEDED(headers->GetIterator(&rawIterator)) && rawIterator) {
      auto iterator = Ref<ICoreWebView2HttpHeadersCollectionIterator>::adopt(rawIterator);
      BOOL has = FALSE;
      while (SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has) {
        LPWSTR name = nullptr, value = nullptr;
        if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value)) && name && value) {
          // Names are lowered so the test can look them up in one spelling. Repeated headers join
          // into one value: "a" and "b" become "a, b".
          std::string& slot = answer.headers[lower(utf8(name))];
          slot += (slot.empty() ? "" : ", ") + utf8(value);
        }
        ::CoTaskMemFree(name);
        ::CoTaskMemFree(value);
        // Moves on even when the header could not be read, or the loop would stay on it forever.
        iterator->MoveNext(&has);
      }
    }
  }

  // The body is read from where the stream stands, as the runtime reads it.
  IStream* rawContent = nullptr;
  if (SUCCEEDED(response->get_Content(&rawContent)) && rawContent) {
    auto content = Ref<IStream>::adopt(rawContent);
    std::string shown;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ULONG got = 0;
      const HRESULT hr = content->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got);
      // A read that succeeds with 0 bytes is the end of the stream; a failed read ends the body
      // with what came before.
      if (FAILED(hr) || got == 0) break;
      // The checksum and length cover every byte read, including those of bodies too large to be
      // shown.
      answer.crc32 = vm::crc32Update(answer.crc32, buffer.data(), got);
      // A body of 4096 bytes is still kept. One of 5000 passes the limit, so its length and
      // checksum are reported and base64 stays unset.
      if (answer.length + got <= static_cast<int64_t>(kBodyShown)) shown.append(buffer.data(), got);
      answer.length += got;
    }
    if (answer.length <= static_cast<int64_t>(kBodyShown)) answer.base64 = base64(shown);
  }
  return answer;
}

}  // namespace standin
