#pragma once
// The handlers the shell registered for one event, called in the order they came.
#include <cstdint>
#include <utility>
#include <vector>

#include "com.h"

namespace standin {

template <class Handler>
class Handlers {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    token->value = nextToken();
    list_.emplace_back(token->value, Ref<Handler>(handler));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(list_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  bool empty() const { return list_.empty(); }
  // A handler may add or remove handlers while it runs: the ones of this moment are called.
  template <class... Args>
  void fire(Args*... args) {
    const auto now = list_;
    for (const auto& entry : now) entry.second->Invoke(args...);
  }

 private:
  std::vector<std::pair<int64_t, Ref<Handler>>> list_;
};

}  // namespace standin
