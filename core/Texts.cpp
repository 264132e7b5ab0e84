#include "core/Texts.h"

#include <cstring>
#include <optional>

#include "platform/base/TextCatalogue.h"

namespace {

// Length of the longest prefix of text that fits `limit` bytes without
// splitting a UTF-8 sequence.
size_t cutLength(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t n = limit;
  // Step back over continuation bytes to the start of the cut sequence.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// "%v" replaced by the title, the result cut to `size` - 1 bytes.
std::string insertTitle(std::string_view text, size_t pos, size_t length, size_t size) {
  std::string out;
  out.reserve(text.size() + kProductTitleBufferSize);
  out.append(text.substr(0, pos));
  out.append(GetProductTitleText());
  out.append(text.substr(pos + length));
  out.resize(cutLength(out, size - 1));
  return out;
}

thread_local char t_textBuffer[kTextBufferSize];

}  // namespace

size_t CopyTextCut(char* out, size_t size, std::string_view text) {
  if (!out || size == 0) return 0;
  size_t n = cutLength(text, size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

const char* GetProductTitleText() {
  static const struct Title {
    char text[kProductTitleBufferSize];
    Title() {
      std::optional<std::string> found = plat::findText(kProductTitleTextId);
      CopyTextCut(text, sizeof text, found ? *found : std::string());
    }
  } title;
  return title.text;
}

const char* LoadTextById(uint32_t id, const char* fallback) {
  char* buffer = t_textBuffer;
  buffer[0] = '\0';
  if (id == 0) return fallback ? fallback : buffer;
  std::optional<std::string> found = plat::findText(id);
  if (!found) return fallback ? fallback : buffer;
  // The string as the resource module holds it, cut to the buffer first.
  std::string_view text(*found);
  text = text.substr(0, cutLength(text, kTextBufferSize - 1));
  size_t pos = text.find("%v");
  if (pos == std::string_view::npos) {
    CopyTextCut(buffer, kTextBufferSize, text);
  } else {
    CopyTextCut(buffer, kTextBufferSize, insertTitle(text, pos, 2, kTextBufferSize));
  }
  return buffer;
}

const char* GetAppTitleText() { return LoadTextById(kAppTitleTextId); }

std::string WithProductTitle(std::string_view text) {
  text = text.substr(0, cutLength(text, kTextBufferSize - 1));
  size_t pos = text.find("%v");
  size_t length = 2;
  if (pos == std::string_view::npos) {
    pos = text.find("Corvadyne");
    length = 9;
  }
  if (pos == std::string_view::npos) return std::string(text);
  return insertTitle(text, pos, length, kTextBufferSize);
}

std::string FormatTextArgs(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && std::strchr("-+ #0123456789.", text[j])) ++j;
    while (j < text.size() && std::strchr("hlLqjzt", text[j])) ++j;
    if (j < text.size() && std::strchr("scdiuxX", text[j]) && next != args.end()) {
      out += *next++;
      i = j;
    } else {
      out += text[i];
    }
  }
  return out;
}
