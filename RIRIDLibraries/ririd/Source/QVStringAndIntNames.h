// The constant names of the library's text files with their values: the
// Windows constants the files use (values as the Windows SDK documents them)
// and the library's own option, flag and enumeration names, family by
// family. Only CQVStringAndIntTable reads these arrays.
#pragma once

#include <cstdint>
#include <span>

namespace ririd_names {

struct NameValue {
  const char* name;
  uint32_t value;
};

// Every name of the list of all names except those of the class lists.
std::span<const NameValue> generalNames();

// The class lists, in the order in which the style writers emit them.
std::span<const NameValue> windowStyles();
std::span<const NameValue> buttonStyles();     // 10 types, then flags
std::span<const NameValue> staticStyles();     // 19 types, then flags
std::span<const NameValue> editStyles();       // flags only
std::span<const NameValue> comboBoxStyles();   // 3 types, then flags
std::span<const NameValue> listBoxStyles();    // flags only
std::span<const NameValue> scrollBarStyles();  // flags only
std::span<const NameValue> extendedStyleWriterList();

}  // namespace ririd_names
