// CMemIniInterface: a read-only INI file held in memory, for readers that
// look up many keys of one large file in a row (the skin surface reader).
//
// With remember-position on, a lookup starts where the last one ended
// inside the same section, so keys read in file order cost one line each;
// a key that lies before the remembered place is found by one wrap-around
// scan from the start of the buffer. Names compare without case; values
// are trimmed of blanks and tabs; lines beginning with ';' are comments; a
// section header without ']' is taken whole.
//
// One object per thread: lookups change the remembered offsets.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CMemIniInterface {
 public:
  // Loads the file (at most byteLimit bytes when 0 < byteLimit < length);
  // a missing file or a failed allocation leaves the object empty.
  CMemIniInterface(const char* path, int byteLimit, int rememberPosition);

  // The length of the found value copied into out (at most size - 1
  // characters, terminated), or 0 when not found: then out holds the
  // default ("" for a null default).
  int GetString(const char* section, const char* key, const char* defaultValue, char* out,
                int size);
  // "%ld" and "%lf" of the value; the default when not found or not a number.
  int GetInt(const char* section, const char* key, int defaultValue);
  double GetDouble(const char* section, const char* key, double defaultValue);

  size_t ByteCount() const { return bytes_.size(); }

 private:
  enum class Scan { Found, End };
  Scan scan(size_t from, size_t to, bool inSection, const char* section, const char* key, char* out,
            int size, int* length);

  std::vector<char> bytes_;
  size_t textEnd_ = 0;       // the first NUL, or the byte count
  std::string lastSection_;  // the section found last (up to 255 characters)
  long sectionOffset_ = -1;  // line of that section
  long keyOffset_ = -1;      // line after the key found last
  bool remember_ = false;
};
