#include "RIRIDLibraries/ririd/Source/QVValueTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/TextEncoding.h"

namespace {

bool readNumber(const std::string& text, double& value) {
  return std::sscanf(text.c_str(), "%lf", &value) == 1;
}

std::string firstWord(const std::string& text) {
  char word[256] = {};
  if (std::sscanf(text.c_str(), "%255s", word) != 1) return {};
  return word;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

// True when `format` holds exactly one conversion and it takes a double
// (f, F, e, E, g, G, a, A), with flags, width and precision but no '*' and
// no length modifier other than 'l'. Anything else passed to snprintf with a
// double would read arguments that are not there.
bool QVIsSingleDoubleFormat(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    if (*++p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == 'l') ++p;
    if (*p == '\0' || std::strchr("fFeEgGaA", *p) == nullptr) return false;
    ++conversions;
  }
  return conversions == 1;
}

CQVValueTable::CQVValueTable() = default;
CQVValueTable::~CQVValueTable() = default;

bool CQVValueTable::AddEntry(const Entry* entry) {
  if (entry == nullptr) return false;
  entries_.push_back(*entry);
  return true;
}

const CQVValueTable::Entry* CQVValueTable::FindByValue(double value) const {
  for (const auto& e : entries_) {
    if (e.value == value) return &e;
  }
  return nullptr;
}

const CQVValueTable::Entry* CQVValueTable::FindByText(const char* text) const {
  if (text == nullptr) return nullptr;
  for (const auto& e : entries_) {
    if (plat::equalsIgnoreCase(e.text, text)) return &e;
  }
  return nullptr;
}

bool CQVValueTable::SetFormats(const char* display, const char* number) {
  if (display != nullptr) displayFormat_ = display;
  if (number != nullptr && QVIsSingleDoubleFormat(number)) numberFormat_ = number;
  return true;
}

std::string CQVValueTable::formatNumber(double value) const {
  char buffer[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::snprintf(buffer, sizeof buffer, numberFormat_.c_str(), value);
#pragma GCC diagnostic pop
  if (n < 0) return {};
  return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

bool CQVValueTable::ValueToDisplayText(std::string& text) const {
  double value = 0.0;
  if (!readNumber(text, value)) return false;
  const Entry* entry = FindByValue(value);
  if (entry == nullptr) return false;
  std::string display = displayFormat_;
  replaceAll(display, "<VAL>", formatNumber(entry->value));
  replaceAll(display, "<STR>", entry->text);
  text = std::move(display);
  return true;
}

bool CQVValueTable::DisplayTextToValueText(std::string& text) const {
  double value = 0.0;
  if (readNumber(text, value)) {
    text = formatNumber(value);
    return true;
  }
  const std::string word = firstWord(text);
  if (word.empty()) return false;
  const Entry* entry = FindByText(word.c_str());
  if (entry == nullptr) return false;
  text = formatNumber(entry->value);
  return true;
}
