#include "core/DestructiveWrite.h"

std::atomic<int>& DestructiveWriteFlag() {
  static std::atomic<int> flag{0};
  return flag;
}
