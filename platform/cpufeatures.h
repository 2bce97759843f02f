// SPDX-License-Identifier: MIT
// What the processor offers beyond the baseline the code is built for.
#pragma once

namespace chromapane {

// True when 32-byte vector compares (AVX2) may be used. Asked once, at first
// use: static initialisers may run before the processor's features are read.
inline bool HaveAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool Have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return Have;
#else
  return false;
#endif
}

}  // namespace chromapane
