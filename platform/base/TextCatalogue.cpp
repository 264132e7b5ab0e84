#include "platform/base/TextCatalogue.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/base/Log.h"

extern "C" const char corvadyne_builtin_texts[];
extern "C" const char corvadyne_builtin_texts_end[];

namespace plat {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses `"..."` at the start of `s`; the rest may hold only spaces.
std::optional<std::string> parseQuoted(std::string_view s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  size_t i = 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') break;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'x': {
        int hi = i + 1 < s.size() ? hexValue(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  if (i >= s.size()) return std::nullopt;  // no closing quote
  for (++i; i < s.size(); ++i)
    if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r') return std::nullopt;
  return out;
}

std::atomic<std::shared_ptr<const TextCatalogue>>& languageCatalogue() {
  static std::atomic<std::shared_ptr<const TextCatalogue>> catalogue;
  return catalogue;
}

}  // namespace

bool TextCatalogue::parse(std::string_view data, std::string_view sourceName) {
  bool clean = true;
  size_t lineNumber = 0;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);

    uint32_t id = 0;
    auto [next, ec] = std::from_chars(line.data(), line.data() + line.size(), id);
    size_t digits = static_cast<size_t>(next - line.data());
    std::optional<std::string> text;
    if (ec == std::errc() && digits < line.size() && (line[digits] == ' ' || line[digits] == '\t')) {
      std::string_view rest = line.substr(digits);
      // An id followed by blanks alone has no text: malformed.
      const size_t quote = rest.find_first_not_of(" \t");
      if (quote != std::string_view::npos) text = parseQuoted(rest.substr(quote));
    }
    if (!text) {
      log(LogLevel::Warning, "%.*s:%zu: malformed text entry skipped",
          static_cast<int>(sourceName.size()), sourceName.data(), lineNumber);
      clean = false;
      continue;
    }
    if (!texts_.emplace(id, std::move(*text)).second) {
      log(LogLevel::Warning, "%.*s:%zu: text %u defined twice, first kept",
          static_cast<int>(sourceName.size()), sourceName.data(), lineNumber, id);
      clean = false;
    }
  }
  return clean;
}

bool TextCatalogue::loadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    log(LogLevel::Warning, "cannot read text catalogue %s", file.c_str());
    return false;
  }
  std::ostringstream data;
  data << in.rdbuf();
  parse(data.str(), file.string());
  return true;
}

const std::string* TextCatalogue::find(uint32_t id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? nullptr : &it->second;
}

const TextCatalogue& builtinTexts() {
  static const TextCatalogue catalogue = [] {
    TextCatalogue c;
    c.parse(std::string_view(corvadyne_builtin_texts,
                             static_cast<size_t>(corvadyne_builtin_texts_end - corvadyne_builtin_texts)),
            "built-in texts");
    return c;
  }();
  return catalogue;
}

bool loadLanguageCatalogue(const std::filesystem::path& file) {
  auto catalogue = std::make_shared<TextCatalogue>();
  if (!catalogue->loadFile(file)) return false;
  languageCatalogue().store(std::move(catalogue));
  return true;
}

void unloadLanguageCatalogue() { languageCatalogue().store(nullptr); }

bool languageCatalogueLoaded() { return languageCatalogue().load() != nullptr; }

std::optional<std::string> findText(uint32_t id) {
  if (auto language = languageCatalogue().load()) {
    if (const std::string* text = language->find(id)) return *text;
  }
  if (const std::string* text = builtinTexts().find(id)) return *text;
  return std::nullopt;
}

}  // namespace plat
