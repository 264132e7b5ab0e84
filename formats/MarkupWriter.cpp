#include "formats/MarkupWriter.h"

#include <strings.h>

#include <cstring>
#include <new>

namespace {

constexpr const char* kEol = "\r\n";

std::string escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += *p;
    }
  }
  return out;
}

}  // namespace

// --- MarkupWriter -----------------------------------------------------------------------

MarkupWriter::~MarkupWriter() {
  if (file_) std::fclose(file_);
  Reset();
}

void MarkupWriter::Init() {
  for (char*& c : closing_) c = nullptr;
  Reset();
  file_ = nullptr;
}

void MarkupWriter::Reset() {
  level_ = 0;
  for (char*& c : closing_) {
    delete[] c;
    c = nullptr;
  }
  top_ = -1;
}

HRESULT MarkupWriter::OpenFile(const char* path) {
  if (!path) return E_POINTER;
  if (file_) std::fclose(file_);
  file_ = std::fopen(path, "wb");
  return file_ ? S_OK : E_FAIL;
}

void MarkupWriter::AppendIndent(char* line) {
  size_t n = std::strlen(line);
  for (int i = 0; i < level_ && n + 1 < kMarkupLineBytes; ++i) line[n++] = '\t';
  line[n] = 0;
}

// The line becomes text; E_FAIL (line empty) when it does not fit.
HRESULT MarkupWriter::put(char* line, const std::string& text) {
  if (text.size() >= static_cast<size_t>(kMarkupLineBytes)) {
    line[0] = 0;
    return E_FAIL;
  }
  std::memcpy(line, text.c_str(), text.size() + 1);
  return S_OK;
}

HRESULT MarkupWriter::attributesInto(std::string& out, const MarkupAttribute* attributes,
                                     int count) {
  if (count > 0 && !attributes) return E_POINTER;
  for (int i = 0; i < count; ++i) {
    const MarkupAttribute& a = attributes[i];
    if (!a.name || !a.value) return E_POINTER;
    out += ' ';
    out += a.name;
    out += " = ";
    if (a.quoted) out += '"';
    out += escaped(a.value);
    if (a.quoted) out += '"';
  }
  return S_OK;
}

HRESULT MarkupWriter::FormatStartTag(char* line, const char* name,
                                     const MarkupAttribute* attributes, int count) {
  if (!line) return E_POINTER;
  line[0] = 0;
  if (!name) return E_POINTER;
  if (top_ + 1 >= kMarkupMaxOpen) return E_FAIL;
  std::string text(static_cast<size_t>(level_), '\t');
  text += '<';
  text += name;
  const HRESULT a = attributesInto(text, attributes, count);
  if (a != S_OK) return a;
  text += '>';
  text += kEol;
  if (text.size() >= static_cast<size_t>(kMarkupLineBytes)) return E_FAIL;
  const size_t n = std::strlen(name) + 8;
  char* closing = new (std::nothrow) char[n];
  if (!closing) return E_FAIL;
  std::snprintf(closing, n, "</%s>%s", name, kEol);
  closing_[++top_] = closing;
  ++level_;
  return put(line, text);
}

HRESULT MarkupWriter::FormatEndTag(char* line) {
  if (!line) return E_POINTER;
  line[0] = 0;
  if (top_ < 0) return E_ABORT;
  if (!closing_[top_]) return E_FAIL;
  if (level_ > 0) --level_;
  std::string text(static_cast<size_t>(level_), '\t');
  text += closing_[top_];
  delete[] closing_[top_];
  closing_[top_--] = nullptr;
  return put(line, text);
}

HRESULT MarkupWriter::FormatEmptyTag(char* line, const char* name,
                                     const MarkupAttribute* attributes, int count) {
  if (!line) return E_POINTER;
  line[0] = 0;
  if (!name) return E_POINTER;
  std::string text(static_cast<size_t>(level_), '\t');
  text += '<';
  text += name;
  const HRESULT a = attributesInto(text, attributes, count);
  if (a != S_OK) return a;
  text += "/>";
  text += kEol;
  return put(line, text);
}

HRESULT MarkupWriter::FormatComment(char* line, const char* text, int indented) {
  if (!line) return E_POINTER;
  line[0] = 0;
  if (!text) return E_POINTER;
  std::string s = indented ? std::string(static_cast<size_t>(level_), '\t') : std::string();
  s += "<!--";
  s += text;
  s += "-->";
  s += kEol;
  return put(line, s);
}

HRESULT MarkupWriter::FormatText(char* line, const char* text) {
  if (!line) return E_POINTER;
  line[0] = 0;
  if (!text) return E_POINTER;
  std::string s(static_cast<size_t>(level_), '\t');
  s += escaped(text);
  s += kEol;
  return put(line, s);
}

HRESULT MarkupWriter::write(const char* line) {
  return std::fputs(line, file_) >= 0 ? S_OK : E_FAIL;
}

HRESULT MarkupWriter::WriteStartTag(const char* name, const MarkupAttribute* a, int count) {
  if (!file_) return E_FAIL;
  char line[kMarkupLineBytes];
  const HRESULT r = FormatStartTag(line, name, a, count);
  return r == S_OK ? write(line) : r;
}

HRESULT MarkupWriter::WriteEndTag() {
  if (!file_) return E_FAIL;
  char line[kMarkupLineBytes];
  const HRESULT r = FormatEndTag(line);
  return r == S_OK ? write(line) : r;
}

HRESULT MarkupWriter::WriteEmptyTag(const char* name, const MarkupAttribute* a, int count) {
  if (!file_) return E_FAIL;
  char line[kMarkupLineBytes];
  const HRESULT r = FormatEmptyTag(line, name, a, count);
  return r == S_OK ? write(line) : r;
}

HRESULT MarkupWriter::WriteText(const char* text) {
  if (!file_) return E_FAIL;
  char line[kMarkupLineBytes];
  const HRESULT r = FormatText(line, text);
  return r == S_OK ? write(line) : r;
}

HRESULT MarkupWriter::WriteComment(const char* text, int indented) {
  if (!file_) return E_FAIL;
  char line[kMarkupLineBytes];
  const HRESULT r = FormatComment(line, text, indented);
  return r == S_OK ? write(line) : r;
}

HRESULT MarkupWriter::Finish() {
  if (!file_) return E_FAIL;
  for (;;) {
    char line[kMarkupLineBytes];
    const HRESULT r = FormatEndTag(line);
    if (r == E_ABORT) break;
    if (r != S_OK) return r;
    write(line);
  }
  const int closed = std::fclose(file_);
  file_ = nullptr;
  return closed == 0 ? S_OK : E_FAIL;
}

HRESULT MarkupWriter::OpenAsxFile(const char* path, const AsxShowTexts* texts) {
  const HRESULT r = OpenFile(path);
  if (r != S_OK) return r;
  const MarkupAttribute version = {"version", "3.0", 1};
  WriteStartTag("ASX", &version, 1);
  if (!texts) return S_OK;
  const struct {
    const char* text;
    const char* comment;
    const char* tag;
  } items[] = {
      {texts->author, "Author of the show", "AUTHOR"},
      {texts->title, "Title of the show", "TITLE"},
      {texts->copyright, "Copyright info for the show", "COPYRIGHT"},
      {texts->abstract, "Abstract that is shown when mouse over title", "ABSTRACT"},
  };
  for (const auto& item : items) {
    if (!item.text) continue;
    WriteComment(item.comment, 1);
    WriteStartTag(item.tag, nullptr, 0);
    WriteText(item.text);
    WriteEndTag();
  }
  return S_OK;
}

// --- TextLineEditor -----------------------------------------------------------------------

void TextLineEditor::Open(const char* path) {
  Close();
  CopyStringBounded(path_, path, sizeof path_);
  file_ = path && *path ? std::fopen(path_, "rb") : nullptr;
  open_ = file_ ? 1 : 0;
}

void TextLineEditor::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  open_ = 0;
}

bool TextLineEditor::readLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(file_)) != EOF) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

int64_t TextLineEditor::FindLine(const char* text) {
  if (!file_ || !text) return -1;
  const long old = std::ftell(file_);
  std::clearerr(file_);
  std::fseek(file_, 0, SEEK_SET);
  std::string line;
  for (;;) {
    const long start = std::ftell(file_);
    if (!readLine(line)) break;
    if (line.find(text) != std::string::npos) {
      std::fseek(file_, start, SEEK_SET);
      return start;
    }
  }
  std::clearerr(file_);
  std::fseek(file_, old, SEEK_SET);
  return -1;
}

int TextLineEditor::GetIndent() {
  if (!file_) return 0;
  const long at = std::ftell(file_);
  int tabs = 0, c;
  while ((c = std::fgetc(file_)) == '\t') ++tabs;
  std::clearerr(file_);
  std::fseek(file_, at, SEEK_SET);
  return tabs;
}

void TextLineEditor::SkipLine() {
  std::string line;
  if (file_) readLine(line);
}

HRESULT TextLineEditor::edit(Edit kind, const char* text) {
  if (!file_ || (kind != Edit::Delete && !text)) return E_FAIL;
  const long p = std::ftell(file_);
  FILE* temp = std::tmpfile();
  if (!temp) return E_FAIL;
  std::string line;
  std::clearerr(file_);
  std::fseek(file_, 0, SEEK_SET);
  while (std::ftell(file_) < p && readLine(line)) std::fputs(line.c_str(), temp);
  std::fseek(file_, p, SEEK_SET);
  switch (kind) {
    case Edit::Insert:
      std::fputs(text, temp);
      break;
    case Edit::Replace:
      std::fputs(text, temp);
      readLine(line);
      break;
    case Edit::Delete:
      readLine(line);
      break;
    case Edit::DeleteUntil: {
      const int64_t found = FindLine(text);
      if (found < 0 || found < p) {
        std::fclose(temp);
        std::fseek(file_, p, SEEK_SET);
        return E_FAIL;
      }
      break;
    }
  }
  int c;
  while ((c = std::fgetc(file_)) != EOF) std::fputc(c, temp);
  std::fclose(file_);
  file_ = std::fopen(path_, "w+b");
  if (!file_) {
    open_ = 0;
    std::fclose(temp);
    return E_FAIL;
  }
  std::rewind(temp);
  while ((c = std::fgetc(temp)) != EOF) std::fputc(c, file_);
  std::fclose(temp);
  std::fflush(file_);
  std::fseek(file_, p, SEEK_SET);
  if (kind == Edit::Insert) {
    readLine(line);
    return line == text ? S_OK : E_FAIL;
  }
  if (kind == Edit::Replace) readLine(line);
  return S_OK;
}

HRESULT TextLineEditor::InsertLine(const char* text) { return edit(Edit::Insert, text); }
HRESULT TextLineEditor::InsertBlankLine() { return edit(Edit::Insert, "\r\n"); }
HRESULT TextLineEditor::ReplaceLine(const char* text) { return edit(Edit::Replace, text); }
HRESULT TextLineEditor::DeleteLine() { return edit(Edit::Delete, nullptr); }
HRESULT TextLineEditor::DeleteUntil(const char* text) { return edit(Edit::DeleteUntil, text); }

HRESULT TextLineEditor::Discard() {
  if (!file_) return E_FAIL;
  Close();
  std::remove(path_);
  return S_OK;
}

// --- Helpers ------------------------------------------------------------------------------

char* CopyStringBounded(char* dst, const char* src, unsigned size) {
  if (!dst) return nullptr;
  if (size == 0) return dst;
  if (!src) {
    dst[0] = 0;
    return dst;
  }
  const size_t n = std::strlen(src);
  const size_t take = n >= size ? size - 1 : n;
  std::memcpy(dst, src, take);
  dst[take] = 0;
  return dst;
}

int IsRawFileName(const char* path) {
  if (!path) return 0;
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (!dot || (slash && dot < slash)) return 1;
  return strcasecmp(dot, ".L") == 0 || strcasecmp(dot, ".R") == 0 || strcasecmp(dot, ".sd2") == 0
             ? 1
             : 0;
}

int CException::GetErrorMessage(char*, unsigned, unsigned*) const { return 0; }

int CIndexOutOfRangeException::GetErrorMessage(char* buffer, unsigned size,
                                               unsigned* helpContext) const {
  if (!buffer) return 0;
  if (size) CopyStringBounded(buffer, "Index out of range", size);
  if (helpContext) *helpContext = 0;
  return 1;
}

CLoggerRegistryItem::CLoggerRegistryItem(const char*, int) {}
