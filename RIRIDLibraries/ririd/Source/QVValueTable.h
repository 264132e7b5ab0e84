// CQVValueTable: numbers with names for display in an edit field. An edit
// with a table shows "<VAL> <STR>" (the number and its name) for a value
// that has an entry, and turns a typed number or name back into a plain
// number before parsing it. The program shares one table of the 128 MIDI
// note names among its note edits; edits never own the table.
//
// Not synchronised: filled once, then read on the user-interface thread.
#pragma once

#include <string>
#include <vector>

// True when `format` holds exactly one conversion and it takes a double
// (f, F, e, E, g, G, a, A) with flags, width, precision and at most 'l':
// the only printf formats that are safe to call with one double.
bool QVIsSingleDoubleFormat(const char* format);

class CQVValueTable {
 public:
  struct Entry {
    double value = 0.0;
    std::string text;
  };

  CQVValueTable();
  virtual ~CQVValueTable();

  // Appends a copy; duplicates are kept and the first one wins in lookups.
  // False only for a null entry.
  bool AddEntry(const Entry* entry);
  // Exact value match, or null.
  const Entry* FindByValue(double value) const;
  // Text match without regard to case, or null.
  const Entry* FindByText(const char* text) const;
  // Each format that is not null replaces the current one. The number format
  // is a printf format with one double conversion; one that is not is
  // refused and the current one kept.
  bool SetFormats(const char* display, const char* number);

  // A number with an entry becomes the display text; else false and the
  // text stays.
  bool ValueToDisplayText(std::string& text) const;
  // A number, or the name of an entry, becomes the number written with the
  // number format; else false and the text stays.
  bool DisplayTextToValueText(std::string& text) const;

 private:
  std::string formatNumber(double value) const;

  std::vector<Entry> entries_;
  std::string displayFormat_ = "<VAL> <STR>";
  std::string numberFormat_ = "%.0f";
};
