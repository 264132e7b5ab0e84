// CQVIniFileReader: the library's reader of its text configuration files
// (skin and dialog INI files, dialog descriptions, control templates, style
// files, the library settings). A file may paste other files into itself
// with "$include<name>" lines; every section and key keeps the number of the
// line it came from, so that the content can be changed and written back
// with sections and keys in the order in which they were read.
//
// Files are code page 1252 on disk; the reader holds UTF-8 and converts when
// it loads and saves. Text given to LoadFromMemory is already UTF-8.
//
// Every lookup copies into the caller's buffer and never writes past `size`
// bytes: a text that does not fit is cut (at a character boundary) and
// closed with a zero byte. A failed lookup gives the caller's default; no
// operation reports anything but its result.
//
// Not synchronised: the library uses its readers on the user-interface
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CQVIniEntry {
  std::string key;
  std::string value;  // as written, double quotes included
  int32_t line = 0;
};

struct CQVIniSection {
  std::vector<CQVIniEntry> entries;  // sorted by key, without case
  std::string name;
  int32_t line = 0;
};

class CQVIniFileReader {
 public:
  CQVIniFileReader();
  virtual ~CQVIniFileReader();
  CQVIniFileReader(const CQVIniFileReader&) = delete;
  CQVIniFileReader& operator=(const CQVIniFileReader&) = delete;

  // Replaces the content with the lines of `text` (at most n characters, up
  // to the first zero byte); no include directives. False for a null text.
  virtual bool LoadFromMemory(const char* text, size_t n);
  // Replaces the content with the file's, include directives expanded.
  // False when the file cannot be opened.
  virtual bool LoadFromFile(const char* path);
  virtual bool IsLoaded() const { return loaded_; }
  // Null when not loaded; the empty text after a load from memory.
  virtual const char* GetFileName() const;
  // Writes every entry of `other` into this reader through WriteString.
  virtual bool CopyFrom(const CQVIniFileReader& other);
  // Writes the content back to the file it was loaded from, through a
  // temporary file that replaces it only when complete. False when not
  // loaded, not modified or when writing fails (the old file then stays).
  virtual bool Save();

  // Copies the value (without enclosing double quotes) or the default into
  // `buffer`. Returns the stored length, less one when quotes were removed,
  // or the default's length; size - 1 when the text had to be cut. Callers
  // take a non-zero result as found.
  virtual int GetString(const char* section, const char* key, const char* defaultText, char* buffer,
                        int size);
  virtual int GetInt(const char* section, const char* key, int defaultValue);
  // 1 when the content changed, 0 when there was nothing to do. A null key
  // deletes the section, a null value the key.
  virtual int WriteString(const char* section, const char* key, const char* value);
  // The section names in file order, each closed by a zero byte, the list
  // closed by one more. Returns the characters of the names and their zero
  // bytes; size - 2 when they do not fit (the names that fitted stay, closed).
  virtual int GetSectionNames(char* buffer, int size);
  // The section's entries as key=value texts in key order, each closed by a
  // zero byte, the list closed by one more. 0 when the section is missing,
  // size - 2 when it does not fit; the buffer is then left as it was.
  virtual int GetSection(const char* section, char* buffer, int size);
  // Writes every key=value pair of a zero-separated list (closed by an empty
  // text); stops at the first that changes nothing or has no '='.
  virtual bool WriteSection(const char* section, const char* pairs);

  // Enumerate one section's entries in key order; the value keeps its
  // quotes. One cursor per reader. Key and value are cut to their buffers.
  bool GetFirstEntry(const char* section, char* key, int keySize, char* value, int valueSize);
  bool GetNextEntry(const char* section, char* key, int keySize, char* value, int valueSize);
  bool HasSection(const char* name) const;
  // Approximate bytes held, for the reader cache's budget.
  uint32_t GetMemoryEstimate() const;

  bool IsModified() const { return modified_; }
  // The sections in name order (for the designer and for checks).
  const std::vector<CQVIniSection>& Sections() const { return sections_; }

 private:
  void clear();
  void parse(const std::vector<std::string>& lines);
  int findSection(const char* name) const;
  int findSectionCached(const char* name);
  const CQVIniSection* findSectionExact(const char* header) const;
  int32_t highestLine() const;
  void invalidateCache();
  bool copyEntry(const CQVIniSection& s, size_t index, char* key, int keySize, char* value,
                 int valueSize);

  bool modified_ = false;
  bool loaded_ = false;
  int cachedIndex_ = 0;
  uint32_t cursor_ = 0;
  std::vector<CQVIniSection> sections_;
  std::string cachedName_;
  bool cacheValid_ = false;
  std::string path_;
};
