// SPDX-License-Identifier: MIT
// An observer of the platform services a control calls, so tests can see them.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace chromapane {

// One call of a platform service: its name, its numeric arguments and, for text
// output, the text. Target is the window or device context it acted on.
struct TPlatformCall {
  std::string Name;
  std::vector<long long> Args;
  std::string Text;
  const void* Target = nullptr;
};

using TPlatformCallHook = std::function<void(const TPlatformCall&)>;

// Installs Hook (or none) and returns the one it replaces.
TPlatformCallHook SetPlatformCallHook(TPlatformCallHook Hook);

bool PlatformCallHookInstalled();

// Reports a call to the installed hook; costs one test when none is installed.
void TracePlatformCall(const char* Name, std::initializer_list<long long> Args,
                       const void* Target = nullptr, std::string_view Text = {});

}  // namespace chromapane
