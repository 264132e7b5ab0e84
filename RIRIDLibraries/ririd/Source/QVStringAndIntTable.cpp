#include "RIRIDLibraries/ririd/Source/QVStringAndIntTable.h"

#include <algorithm>

#include "RIRIDLibraries/ririd/Source/QVStringAndIntNames.h"

namespace {

constexpr size_t kMaxFlagText = 512;
constexpr const char* kSeparator = " | ";
constexpr size_t kSeparatorLength = 3;

void fill(std::vector<CQVStringAndIntTable::Entry>& list,
          std::span<const ririd_names::NameValue> names) {
  list.reserve(names.size());
  for (const auto& n : names) list.push_back({n.name, static_cast<int32_t>(n.value)});
}

bool hasAllBits(uint32_t word, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return (word & bits) == bits;
}

void dropFinalSeparator(std::string& text) {
  if (text.size() >= kSeparatorLength) text.resize(text.size() - kSeparatorLength);
}

}  // namespace

CQVStringAndIntTable::CQVStringAndIntTable() {
  all_.reserve(800);
  fill(all_, ririd_names::generalNames());
  fill(windowStyles_, ririd_names::windowStyles());
  fill(buttonStyles_, ririd_names::buttonStyles());
  fill(staticStyles_, ririd_names::staticStyles());
  fill(editStyles_, ririd_names::editStyles());
  fill(comboBoxStyles_, ririd_names::comboBoxStyles());
  fill(listBoxStyles_, ririd_names::listBoxStyles());
  fill(scrollBarStyles_, ririd_names::scrollBarStyles());
  for (const auto* list : {&windowStyles_, &buttonStyles_, &staticStyles_, &editStyles_,
                           &comboBoxStyles_, &listBoxStyles_, &scrollBarStyles_}) {
    all_.insert(all_.end(), list->begin(), list->end());
  }
  std::sort(all_.begin(), all_.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

CQVStringAndIntTable::~CQVStringAndIntTable() = default;

int32_t CQVStringAndIntTable::GetValueOf(std::string_view name) const {
  const auto it = std::lower_bound(
      all_.begin(), all_.end(), name,
      [](const Entry& e, std::string_view n) { return std::string_view(e.name) < n; });
  if (it == all_.end() || it->name != name) return -1;
  return it->value;
}

bool CQVStringAndIntTable::StringToFlags(const char* text, int32_t* result) const {
  if (text == nullptr || *text == '\0' || result == nullptr) return false;
  char name[kMaxFlagText + 1];
  size_t length = 0;
  for (size_t i = 0;; ++i) {
    if (i == kMaxFlagText) break;  // an unfinished name is not looked up
    const char c = text[i];
    if (c == '|' || c == '\0') {
      const int32_t value = GetValueOf(std::string_view(name, length));
      if (value != -1) *result |= value;
      // A name the table lacks is dropped here as well, so that one unknown
      // word does not swallow the names after it.
      length = 0;
      if (c == '\0') break;
    } else if (c != ' ') {
      name[length++] = c;
    }
  }
  return true;
}

bool CQVStringAndIntTable::writeClassList(const std::vector<Entry>& list, size_t typeCount,
                                          uint32_t typeMask, uint32_t style, std::string* out) {
  if (out == nullptr) return false;
  std::string text;
  const uint32_t type = style & typeMask;
  for (size_t i = 0; i < typeCount && i < list.size(); ++i) {
    if (static_cast<uint32_t>(list[i].value) == type) {
      text += list[i].name;
      text += kSeparator;
      break;
    }
  }
  for (size_t i = typeCount; i < list.size(); ++i) {
    if (hasAllBits(style, list[i].value)) {
      text += list[i].name;
      text += kSeparator;
    }
  }
  dropFinalSeparator(text);
  *out += text;
  return true;
}

bool CQVStringAndIntTable::ButtonStyleToString(uint32_t style, std::string* out) const {
  return writeClassList(buttonStyles_, 10, 0xF, style, out);
}
bool CQVStringAndIntTable::StaticStyleToString(uint32_t style, std::string* out) const {
  return writeClassList(staticStyles_, 19, 0x1F, style, out);
}
bool CQVStringAndIntTable::EditStyleToString(uint32_t style, std::string* out) const {
  return writeClassList(editStyles_, 0, 0, style, out);
}
bool CQVStringAndIntTable::ComboBoxStyleToString(uint32_t style, std::string* out) const {
  return writeClassList(comboBoxStyles_, 3, 0x3, style, out);
}
bool CQVStringAndIntTable::ListBoxStyleToString(uint32_t style, std::string* out) const {
  return writeClassList(listBoxStyles_, 0, 0, style, out);
}
bool CQVStringAndIntTable::ScrollBarStyleToString(uint32_t style, std::string* out) const {
  return writeClassList(scrollBarStyles_, 0, 0, style, out);
}

bool CQVStringAndIntTable::StyleToString(uint32_t style, std::string* out,
                                         std::string_view windowClass) const {
  if (out == nullptr) return false;
  std::string general;
  for (const auto& e : windowStyles_) {
    if (hasAllBits(style, e.value)) {
      general += e.name;
      general += kSeparator;
    }
  }
  dropFinalSeparator(general);
  *out += general;

  std::string classPart;
  if (windowClass == "Button") {
    ButtonStyleToString(style, &classPart);
  } else if (windowClass == "Static") {
    StaticStyleToString(style, &classPart);
  } else if (windowClass == "Edit") {
    EditStyleToString(style, &classPart);
  } else if (windowClass == "ComboBox") {
    ComboBoxStyleToString(style, &classPart);
  } else if (windowClass == "ListBox") {
    ListBoxStyleToString(style, &classPart);
  } else if (windowClass == "ScrollBar") {
    ScrollBarStyleToString(style, &classPart);
  }
  if (out->empty()) {
    *out = classPart;
  } else if (!classPart.empty()) {
    *out += kSeparator;
    *out += classPart;
  }
  return true;
}

bool CQVStringAndIntTable::StyleExToString(uint32_t exStyle, std::string* out) const {
  if (out == nullptr) return false;
  std::string text;
  for (const auto& n : ririd_names::extendedStyleWriterList()) {
    if (hasAllBits(exStyle, static_cast<int32_t>(n.value))) {
      text += n.name;
      text += kSeparator;
    }
  }
  dropFinalSeparator(text);
  *out += text;
  return true;
}
