// Small text tools of the exporters: the element-per-line markup writer
// (ASX play lists, HTML pages, presentation pattern files), the text line
// editor that edits such files through a temporary copy, and a few helpers
// (bounded string copy, the raw file name test, the exception classes and
// the logger item).
//
// Lines end in CR LF, written explicitly (the files are read by players that
// expect them). Every line is formatted into a 300-byte buffer; a line that
// would not fit is refused with E_FAIL and never overruns it. Texts and
// attribute values are escaped ("&", "<", ">", '"'), so a title holding
// them still gives well-formed markup.
//
// One thread at a time per object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "formats/AudioInterfaces.h"

constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr int kMarkupLineBytes = 300;
constexpr int kMarkupMaxOpen = 25;

struct MarkupAttribute {
  const char* name;
  const char* value;
  int32_t quoted;
};

struct AsxShowTexts {
  const char* author;
  const char* title;
  const char* copyright;
  const char* abstract;
};

class MarkupWriter {
 public:
  MarkupWriter() { Init(); }
  ~MarkupWriter();
  MarkupWriter(const MarkupWriter&) = delete;
  MarkupWriter& operator=(const MarkupWriter&) = delete;

  void Init();
  void Reset();
  HRESULT OpenFile(const char* path);
  // line: a caller's buffer of kMarkupLineBytes.
  HRESULT FormatStartTag(char* line, const char* name, const MarkupAttribute* attributes,
                         int count);
  HRESULT FormatEndTag(char* line);
  HRESULT FormatEmptyTag(char* line, const char* name, const MarkupAttribute* attributes,
                         int count);
  HRESULT FormatComment(char* line, const char* text, int indented);
  HRESULT FormatText(char* line, const char* text);
  void AppendIndent(char* line);
  void SetIndent(int level) { level_ = level < 0 ? 0 : level; }
  int Indent() const { return level_; }

  HRESULT WriteStartTag(const char* name, const MarkupAttribute* attributes, int count);
  HRESULT WriteEndTag();
  HRESULT WriteEmptyTag(const char* name, const MarkupAttribute* attributes, int count);
  HRESULT WriteText(const char* text);
  HRESULT WriteComment(const char* text, int indented);
  HRESULT Finish();
  HRESULT Close() { return Finish(); }
  HRESULT OpenAsxFile(const char* path, const AsxShowTexts* texts);

 private:
  HRESULT attributesInto(std::string& out, const MarkupAttribute* attributes, int count);
  HRESULT put(char* line, const std::string& text);
  HRESULT write(const char* line);

  int level_ = 0;
  char* closing_[kMarkupMaxOpen] = {};
  int top_ = -1;
  FILE* file_ = nullptr;
};

class TextLineEditor {
 public:
  TextLineEditor() = default;
  ~TextLineEditor() { Close(); }
  TextLineEditor(const TextLineEditor&) = delete;
  TextLineEditor& operator=(const TextLineEditor&) = delete;

  void Open(const char* path);
  bool IsOpen() const { return open_ != 0; }
  void Close();
  int64_t FindLine(const char* text);
  int GetIndent();
  void SkipLine();
  HRESULT InsertLine(const char* text);
  HRESULT InsertBlankLine();
  HRESULT ReplaceLine(const char* text);
  HRESULT DeleteLine();
  HRESULT DeleteUntil(const char* text);
  // Closes the file and removes it from the disk; the owner then deletes
  // the editor. E_FAIL (nothing changed) without an open file.
  HRESULT Discard();

 private:
  enum class Edit { Insert, Replace, Delete, DeleteUntil };
  HRESULT edit(Edit kind, const char* text);
  bool readLine(std::string& line);

  char path_[260] = "";
  int32_t open_ = 0;
  FILE* file_ = nullptr;
};

// dst, or null for a null dst; src cut to size - 1 characters.
char* CopyStringBounded(char* dst, const char* src, unsigned size);
// 1 for an empty extension or ".L", ".R", ".sd2" (any case).
int IsRawFileName(const char* path);

// The exception classes keep the framework's GetErrorMessage.
class CException : public std::exception {
 public:
  // The message into buffer (cut to size - 1); FALSE (0) when there is none.
  virtual int GetErrorMessage(char* buffer, unsigned size, unsigned* helpContext) const;
  const char* what() const noexcept override { return "Unknown exception"; }
};
class CIndexOutOfRangeException : public CException {
 public:
  int GetErrorMessage(char* buffer, unsigned size, unsigned* helpContext) const override;
  const char* what() const noexcept override { return "Index out of range"; }
};
class CUnknownException : public CException {};

class CLoggerRegistryItem {
 public:
  CLoggerRegistryItem(const char* componentName, int level);
  virtual ~CLoggerRegistryItem() = default;
  // No logger is attached: nothing is logged.
  int LogMessage() { return -1; }
};
