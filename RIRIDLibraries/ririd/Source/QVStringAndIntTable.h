// CQVStringAndIntTable: the one dictionary between the constant names of the
// library's text files (WS_CHILD, QVB_OPT_CREATE, RIRID_LEFT, ...) and their
// values. Reading turns "WS_CHILD | WS_VISIBLE" into the OR of the values;
// writing turns a window's style words back into names, in the fixed order
// of the class lists.
//
// One instance per process, owned by the library's utilities object. Filled
// completely by the constructor and only read afterwards, so every operation
// may run on any thread; there is no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CQVStringAndIntTable {
 public:
  struct Entry {
    std::string name;
    int32_t value = 0;
  };

  CQVStringAndIntTable();
  virtual ~CQVStringAndIntTable();
  CQVStringAndIntTable(const CQVStringAndIntTable&) = delete;
  CQVStringAndIntTable& operator=(const CQVStringAndIntTable&) = delete;

  // The value of a name (case-sensitive), or -1 when the table lacks it.
  // A binary search over the sorted list of all names.
  int32_t GetValueOf(std::string_view name) const;

  // ORs the value of every name of `text` (names joined by '|', spaces
  // ignored) into *result, which is not reset first. A name the table lacks
  // is dropped at the next '|'; the names after it still count. False, with
  // nothing changed, for a null or empty text or a null result.
  bool StringToFlags(const char* text, int32_t* result) const;

  // Append the names of a style word to *out, separated by " | ". The class
  // name selects the class list ("Button", "Static", "Edit", "ComboBox",
  // "ListBox", "ScrollBar", compared case-sensitively); an empty class name
  // writes only the general window styles. False when out is null.
  bool StyleToString(uint32_t style, std::string* out, std::string_view windowClass = {}) const;
  bool StyleExToString(uint32_t exStyle, std::string* out) const;

  bool ButtonStyleToString(uint32_t style, std::string* out) const;
  bool StaticStyleToString(uint32_t style, std::string* out) const;
  bool EditStyleToString(uint32_t style, std::string* out) const;
  bool ComboBoxStyleToString(uint32_t style, std::string* out) const;
  bool ListBoxStyleToString(uint32_t style, std::string* out) const;
  bool ScrollBarStyleToString(uint32_t style, std::string* out) const;

  // The sorted list of all names (for the designer's property window and for
  // checks of the table itself).
  const std::vector<Entry>& AllNames() const { return all_; }

 private:
  static bool writeClassList(const std::vector<Entry>& list, size_t typeCount, uint32_t typeMask,
                             uint32_t style, std::string* out);

  std::vector<Entry> all_;
  std::vector<Entry> windowStyles_;
  std::vector<Entry> buttonStyles_;
  std::vector<Entry> staticStyles_;
  std::vector<Entry> editStyles_;
  std::vector<Entry> comboBoxStyles_;
  std::vector<Entry> listBoxStyles_;
  std::vector<Entry> scrollBarStyles_;
};
