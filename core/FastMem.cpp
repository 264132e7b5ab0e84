#include "core/FastMem.h"

#include <cstring>

// The library's copy and fill choose their own kernels for the processor at
// load time.
void FastMemMove(void* dst, const void* src, size_t len) {
  if (!dst || !src || len == 0 || dst == src) return;
  std::memmove(dst, src, len);
}

void FastMemZero(void* buf, size_t len) {
  if (!buf || len == 0) return;
  std::memset(buf, 0, len);
}
