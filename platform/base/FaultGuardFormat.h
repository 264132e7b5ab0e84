// Text formatting and writing that is safe inside a signal handler: a fixed
// buffer on the caller's stack, no allocation, no locale, no locks; output
// goes to a file descriptor with write(2).
//
// SafeFormat understands the printf subset the crash report uses: %s, %c,
// %d and %u (with a width and a 0 flag), %x and %X (with a width or a
// precision as the minimum number of digits, values up to 64 bits), %hs
// (as %s) and %%. Arguments are given as a list, so a format text from the
// text catalogue cannot read past them: a conversion without an argument
// prints nothing.
//
// Any thread; every function here is async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

struct SafeArg {
  enum class Kind { Text, Signed, Unsigned } kind;
  const char* text = nullptr;
  int64_t s = 0;
  uint64_t u = 0;
  SafeArg(const char* t) : kind(Kind::Text), text(t) {}
  SafeArg(int v) : kind(Kind::Signed), s(v) {}
  SafeArg(long v) : kind(Kind::Signed), s(v) {}
  SafeArg(long long v) : kind(Kind::Signed), s(v) {}
  SafeArg(unsigned v) : kind(Kind::Unsigned), u(v) {}
  SafeArg(unsigned long v) : kind(Kind::Unsigned), u(v) {}
  SafeArg(unsigned long long v) : kind(Kind::Unsigned), u(v) {}
};

// A text being built in a caller's buffer; always NUL-terminated, cut at
// the buffer's end.
class SafeText {
 public:
  SafeText(char* buffer, size_t size) : buffer_(buffer), size_(size) {
    if (size_) buffer_[0] = 0;
  }
  void put(const char* text);
  void put(const char* text, size_t n);
  void putChar(char c);
  void putUnsigned(uint64_t value, unsigned base, int minDigits, bool upper = false,
                   char pad = '0');
  void putSigned(int64_t value, int minDigits, char pad = '0');
  void format(const char* fmt, const SafeArg* args, size_t count);
  template <typename... A>
  void f(const char* fmt, A... a) {
    const SafeArg list[] = {SafeArg(a)..., SafeArg(0)};
    format(fmt, list, sizeof...(A));
  }
  const char* c_str() const { return buffer_; }
  size_t size() const { return length_; }
  bool full() const { return length_ + 1 >= size_; }
  void clear() {
    length_ = 0;
    if (size_) buffer_[0] = 0;
  }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

// write(2) until done or failed; false when not everything was written.
bool safeWriteAll(int fd, const char* data, size_t n);
size_t safeLength(const char* text);
// Copies at most size - 1 bytes and terminates.
void safeCopy(char* out, size_t size, const char* text);

// A local broken-down time without the C library's time zone lock: the UTC
// offset is taken once (safeTimeCaptureZone, outside signal handlers) and
// applied to the clock.
struct SafeLocalTime {
  int year, month, day, hour, minute, second;
};
void safeTimeCaptureZone();
SafeLocalTime safeLocalTime();
SafeLocalTime safeLocalTimeOf(int64_t unixSeconds);

}  // namespace plat
