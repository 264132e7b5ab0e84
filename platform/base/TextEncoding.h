// Conversion between code page 1252 (the 8-bit text of the system's files)
// and UTF-8 (every string inside the program).
//
// The five bytes that code page 1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 controls U+0081 ... U+009D and back, so every
// byte string survives a round trip (the settings file stores line breaks as
// 0x8D 0x8A).
#pragma once

#include <string>
#include <string_view>

namespace plat {

std::string cp1252ToUtf8(std::string_view text);

// Appends the UTF-8 bytes of code point cp: one to four bytes, the four-byte
// form for everything from U+10000 up. The value is written as it stands;
// what to do with surrogates and values above U+10FFFF is the caller's
// choice.
void appendUtf8(std::string& out, char32_t cp);

// True when the bytes form well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);

// An 8-bit text of a file that other programs may have written: taken as
// UTF-8 when it is valid UTF-8, else decoded as code page 1252.
std::string eightBitTextToUtf8(std::string_view text);

// Characters without a code page 1252 form become `replacement`; invalid
// UTF-8 bytes too.
std::string utf8ToCp1252(std::string_view text, char replacement = '?');

// ASCII-only case folding, as used for names compared without case.
char asciiLower(char c);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace plat
