// What the processor offers beyond the baseline the program is built for.
#pragma once

#include <cstddef>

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

// The widest vector the loops may step by, in bytes: 32 with AVX2, else 16.
inline size_t Cpu_Vector_Bytes() { return Cpu_Has_Avx2() ? 32 : 16; }
