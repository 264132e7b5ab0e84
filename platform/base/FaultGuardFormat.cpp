#include "platform/base/FaultGuardFormat.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace plat {

void SafeText::putChar(char c) {
  if (length_ + 1 >= size_) return;
  buffer_[length_++] = c;
  buffer_[length_] = 0;
}

void SafeText::put(const char* text) {
  if (!text) return;
  while (*text && length_ + 1 < size_) buffer_[length_++] = *text++;
  if (size_) buffer_[length_] = 0;
}

void SafeText::put(const char* text, size_t n) {
  for (size_t i = 0; i < n && text[i]; ++i) putChar(text[i]);
}

void SafeText::putUnsigned(uint64_t value, unsigned base, int minDigits, bool upper, char pad) {
  char digits[24];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[value % base];
    value /= base;
  } while (value && n < 24);
  for (int i = n; i < minDigits && i < 64; ++i) putChar(pad);
  while (n) putChar(digits[--n]);
}

void SafeText::putSigned(int64_t value, int minDigits, char pad) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    magnitude = 0 - magnitude;
    if (pad == '0') {
      putChar('-');
      if (minDigits > 0) --minDigits;
    } else {
      // Spaces come before the sign.
      int digits = 0;
      for (uint64_t v = magnitude; v; v /= 10) ++digits;
      if (digits == 0) digits = 1;
      for (int i = digits + 1; i < minDigits; ++i) putChar(' ');
      putChar('-');
      putUnsigned(magnitude, 10, 0);
      return;
    }
  }
  putUnsigned(magnitude, 10, minDigits, false, pad);
}

void SafeText::format(const char* fmt, const SafeArg* args, size_t count) {
  size_t next = 0;
  for (const char* p = fmt; p && *p; ++p) {
    if (*p != '%') {
      putChar(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      putChar('%');
      continue;
    }
    char pad = ' ';
    int width = 0;
    if (*p == '0') {
      pad = '0';
      ++p;
    }
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    if (*p == '.') {
      ++p;
      pad = '0';
      width = 0;
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    }
    while (*p == 'l' || *p == 'h' || *p == 'z') ++p;
    if (!*p) break;
    const SafeArg* a = next < count ? &args[next] : nullptr;
    ++next;
    if (!a) continue;
    auto asUnsigned = [&] {
      return a->kind == SafeArg::Kind::Unsigned ? a->u
             : a->kind == SafeArg::Kind::Signed ? static_cast<uint64_t>(a->s)
                                                : 0;
    };
    switch (*p) {
      case 's': {
        const char* t = a->kind == SafeArg::Kind::Text ? a->text : nullptr;
        const size_t n = t ? safeLength(t) : 0;
        for (size_t i = n; i < static_cast<size_t>(width); ++i) putChar(' ');
        put(t);
        break;
      }
      case 'c':
        putChar(static_cast<char>(asUnsigned()));
        break;
      case 'd':
      case 'i':
        if (a->kind == SafeArg::Kind::Signed)
          putSigned(a->s, width, pad);
        else
          putUnsigned(asUnsigned(), 10, width, false, pad);
        break;
      case 'u':
        putUnsigned(asUnsigned(), 10, width, false, pad);
        break;
      case 'x':
      case 'X': {
        uint64_t v = asUnsigned();
        // A 32-bit signed value prints as its 32 bits, as printf's %x does.
        if (a->kind == SafeArg::Kind::Signed && a->s < 0 && a->s >= INT32_MIN) v &= 0xFFFFFFFFu;
        putUnsigned(v, 16, width, *p == 'X', pad);
        break;
      }
      default:
        break;
    }
  }
}

bool safeWriteAll(int fd, const char* data, size_t n) {
  while (n) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

size_t safeLength(const char* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

void safeCopy(char* out, size_t size, const char* text) {
  if (!size) return;
  size_t i = 0;
  if (text)
    for (; text[i] && i + 1 < size; ++i) out[i] = text[i];
  out[i] = 0;
}

namespace {
std::atomic<long> g_utcOffset{0};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}
}  // namespace

void safeTimeCaptureZone() {
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local)) g_utcOffset.store(local.tm_gmtoff);
}

SafeLocalTime safeLocalTimeOf(int64_t unixSeconds) {
  const int64_t t = unixSeconds + g_utcOffset.load();
  int64_t days = t / 86400;
  int64_t rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  SafeLocalTime out{};
  civilFromDays(days, &out.year, &out.month, &out.day);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  return out;
}

SafeLocalTime safeLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return safeLocalTimeOf(ts.tv_sec);
}

}  // namespace plat
