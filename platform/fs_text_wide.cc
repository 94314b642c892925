// The text mode's block steps over AVX2's 32-byte vectors. This file alone
// is built for AVX2 (see CMakeLists.txt); fs_stream.cc calls it only where
// the machine has it.
#include "platform/fs_text.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

struct Lane32 {
  using V = __m256i;
  static constexpr size_t kBytes = 32;
  static V Load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(char* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static uint32_t Eq(V v, char c) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
  }
  static V Min(V a, V b) { return _mm256_min_epu8(a, b); }
  static V Ones() { return _mm256_set1_epi8(-1); }
};

}  // namespace

size_t Fs_Fold_Wide(const char* src, size_t n, char* dst, size_t* rp, size_t w, bool* nul) {
  w = Fold_Blocks<Lane32, 2>(src, n, dst, rp, w, nul);
  return Fold_Blocks<Lane32, 1>(src, n, dst, rp, w, nul);
}

size_t Fs_Expand_Wide(const char* p, size_t n, char* out, size_t* ip, size_t o) {
  o = Expand_Blocks<Lane32, 2>(p, n, out, ip, o);
  return Expand_Blocks<Lane32, 1>(p, n, out, ip, o);
}

#else

// Built without AVX2 (not an x86-64 build): nothing done here, the
// narrower steps do it all.
size_t Fs_Fold_Wide(const char*, size_t, char*, size_t*, size_t w, bool*) { return w; }
size_t Fs_Expand_Wide(const char*, size_t, char*, size_t*, size_t o) { return o; }

#endif
