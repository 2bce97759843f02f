// SPDX-License-Identifier: MIT
#include "trace.h"

#include <utility>

namespace chromapane {

namespace {
// Holds one process-wide hook in a function-local static, created on first use, and passes each
// reported platform call to it.
TPlatformCallHook& CurrentHook() {
  static TPlatformCallHook Hook;
  return Hook;
}
}  // namespace

TPlatformCallHook SetPlatformCallHook(TPlatformCallHook Hook) {
  return std::exchange(CurrentHook(), std::move(Hook));
}

bool PlatformCallHookInstalled() {
  return bool(CurrentHook());
}

void TracePlatformCall(const char* Name, std::initializer_list<long long> Args, const void* Target,
                       std::string_view Text) {
  const TPlatformCallHook& Hook = CurrentHook();
  // Calling an empty std::function would throw std::bad_function_call; leaving here also skips
  // building the record.
  if (!Hook) return;
  Hook(TPlatformCall{Name, Args, std::string(Text), Target});
}

}  // namespace chromapane
