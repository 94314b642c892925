// What the processor offers beyond the baseline the program is built for.
#pragma once

// Whether it runs AVX2: the vector loops take 32-byte steps where it does,
// 16-byte ones where not.
inline bool Cpu_Has_Avx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
