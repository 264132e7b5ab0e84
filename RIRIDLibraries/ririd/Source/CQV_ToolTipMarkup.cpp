// The tooltip's mark-up, style file keys, links, link fonts and images.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQV_ToolTip.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMissing = "\x7f<missing>";
fs::path gProgramFolder;

// The value of a key, cut to size characters; false when the key is missing.
bool readString(const fs::path& file, const char* section, const char* key, std::string* out,
                size_t size) {
  std::string v = plat::getProfileString(section, key, kMissing, file);
  if (v == kMissing) return false;
  if (v.size() > size) v.resize(size);  // cut to the field
  *out = std::move(v);
  return true;
}

// Up to four integers separated by commas; missing pieces are 0.
bool readNumbers(const fs::path& file, const char* section, const char* key, int out[4],
                 int* count = nullptr) {
  std::string v;
  if (!readString(file, section, key, &v, 127)) return false;
  int n = 0;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) out[i] = 0;
  while (n < 4 && start <= v.size()) {
    const size_t comma = v.find(',', start);
    const std::string piece =
        v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out[n++] = static_cast<int>(std::strtol(piece.c_str(), nullptr, 10));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (count != nullptr) *count = n;
  return true;
}

int readNumber(const fs::path& file, const char* section, const char* key, int* field) {
  int v[4];
  if (!readNumbers(file, section, key, v)) return 0;
  *field = v[0];
  return 1;
}

// The attribute INI="value" of a tag, cut to 63 characters.
bool attribute(const std::string& tag, std::string* value) {
  for (size_t i = 0; i + 5 <= tag.size(); ++i) {
    if (strncasecmp(tag.c_str() + i, "INI=\"", 5) != 0) continue;
    const size_t end = tag.find('"', i + 5);
    if (end == std::string::npos) return false;  // no closing quote inside the tag
    *value = tag.substr(i + 5, end - i - 5);
    if (value->size() > 63) value->resize(63);
    return true;
  }
  return false;
}

// Plain text with the entity rule: "&name;" keeps name.
void copyPlain(const std::string& run, std::string* out) {
  size_t dropSemicolon = std::string::npos;
  for (size_t i = 0; i < run.size(); ++i) {
    const char c = run[i];
    if (i == dropSemicolon) continue;
    if (c == '&') {
      const size_t semi = run.find(';', i + 1);
      if (semi != std::string::npos) {
        dropSemicolon = semi;
        continue;
      }
    }
    *out += c;
  }
}

}  // namespace

void CQV_ToolTip::SetProgramFolderForTesting(const fs::path& folder) { gProgramFolder = folder; }

fs::path CQV_ToolTip::StyleFilePath() {
  const fs::path folder = gProgramFolder.empty() ? plat::programFolder() : gProgramFolder;
  return folder / "bitmaps" / "Default" / "surface.ini";
}

std::string CQV_ToolTip::ParseMarkup(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  const std::string s = text;
  const fs::path file = StyleFilePath();
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      const size_t next = s.find('<', i);
      copyPlain(s.substr(i, next == std::string::npos ? std::string::npos : next - i), &out);
      i = next == std::string::npos ? s.size() : next;
      continue;
    }
    const size_t close = s.find('>', i + 1);
    if (close == std::string::npos) {  // a tag that never ends: plain text
      copyPlain(s.substr(i), &out);
      break;
    }
    const std::string open = s.substr(i, close - i + 1);
    if (open.size() > 1 && open[1] == '/') {
      // A command tag.
      std::string value;
      const bool has = attribute(open, &value);
      if (strncasecmp(open.c_str() + 1, "/TT_STYLE", 9) == 0 && has)
        ReadStyle(value.c_str(), current_, &file);
      if (strncasecmp(open.c_str() + 1, "/TT_STATIC", 10) == 0 && has)
        AddImage(value.c_str(), current_);
      i = close + 1;
      continue;
    }
    const size_t next = s.find_first_of("<>", close + 1);
    if (next == std::string::npos) {
      log(plat::LogLevel::Info, "tooltip: tag without an end, dropped");
      copyPlain(s.substr(close + 1), &out);
      break;
    }
    if (s[next] == '>') {
      // A second '>' before any closing tag: the tag is dropped, its text stays.
      log(plat::LogLevel::Info, "tooltip: broken tag, dropped");
      copyPlain(s.substr(close + 1, next - close - 1), &out);
      i = next + 1;
      continue;
    }
    if (next + 1 >= s.size() || s[next + 1] != '/') {
      i = next;  // a new opening tag; the abandoned one is dropped
      continue;
    }
    const size_t end = s.find('>', next);
    const std::string content = s.substr(close + 1, next - close - 1);
    std::string value;
    const bool has = attribute(open, &value);
    const bool textLink = strncasecmp(open.c_str() + 1, "TL", 2) == 0;
    const bool bitmapLink = strncasecmp(open.c_str() + 1, "GL", 2) == 0;
    if (!has) {
      copyPlain(content, &out);
    } else if (textLink) {
      if (AddTextLink(value.c_str(), content.c_str(), -1, &file)) out += QVTT_TEXTLINK_CHAR;
    } else if (bitmapLink) {
      if (AddGraphicLink(value.c_str(), content.c_str(), -1, &file)) out += QVTT_BITMAPLINK_CHAR;
    }
    i = end == std::string::npos ? s.size() : end + 1;
  }
  return out;
}

int CQV_ToolTip::ReadColor(const fs::path& file, const char* section, const char* key,
                           plat::ColorRef* out) {
  int v[4], n = 0;
  if (!readNumbers(file, section, key, v, &n)) return 0;
  // Taken only as three numbers in 0..255 (a fourth must be 0); otherwise
  // the field keeps its value.
  if (v[0] >= 0 && v[0] <= 255 && v[1] >= 0 && v[1] <= 255 && v[2] >= 0 && v[2] <= 255 &&
      (n < 4 || v[3] == 0))
    *out = plat::RGB(v[0], v[1], v[2]);
  return 1;
}

int CQV_ToolTip::ReadOffsetRect(const char* section, const char* key, plat::Rect* out,
                                const plat::Rect* defaultRect, bool offset) {
  const fs::path file = StyleFilePath();
  int v[4];
  if (!readNumbers(file, section, key, v)) {
    *out = defaultRect != nullptr ? *defaultRect : plat::Rect{0, 0, 1, 1};
    return 0;
  }
  *out = {v[0], v[1], v[2], v[3]};
  int o[4];
  if (offset && out->bottom > 0 && readNumbers(file, section, "SectionOffset", o)) {
    out->left += o[0];
    out->right += o[0];
    out->top += o[1];
    out->bottom += o[1];
  }
  return 1;
}

int CQV_ToolTip::ReadStyle(const char* style, int id, const fs::path* filePtr) {
  sQVToolTipTool* t = toolFor(id);
  if (t == nullptr || style == nullptr) return 0;
  const fs::path file = filePtr != nullptr ? *filePtr : StyleFilePath();
  int v[4];
  ReadColor(file, style, "TT_BORDERCOLOR", &t->borderColor);
  readNumber(file, style, "TT_BORDERSIZE", &t->borderSize);
  int dw;
  if (readNumber(file, style, "TT_DWSTYLE", &dw)) t->windowStyle = static_cast<uint32_t>(dw);
  if (readNumbers(file, style, "TT_SPACING", v)) std::copy(v, v + 4, t->spacing);
  readNumber(file, style, "TT_FORCEDWIDTH", &t->forcedWidth);
  if (readNumbers(file, style, "TT_ROUNDED", v)) std::copy(v, v + 2, t->rounded);
  struct {
    const char* prefix;
    sQVToolTipRow* row;
  } rows[] = {{"TT_HR_", &t->header}, {"TT_BR_", &t->body}, {"TT_FR_", &t->footer}};
  for (auto& [prefix, row] : rows) {
    const auto key = [p = std::string(prefix)](const char* k) { return p + k; };
    ReadColor(file, style, key("BGCOLOR").c_str(), &row->background);
    ReadColor(file, style, key("FGCOLOR").c_str(), &row->foreground);
    ReadColor(file, style, key("BORDERCOLOR").c_str(), &row->borderColor);
    int a;
    if (readNumber(file, style, key("ALIGNMENT").c_str(), &a))
      row->alignment = static_cast<uint32_t>(a);
    readNumber(file, style, key("BORDERSIZE").c_str(), &row->borderSize);
    readNumber(file, style, key("NUMOFLINES").c_str(), &row->lines);
    if (readNumbers(file, style, key("SPACING").c_str(), v)) std::copy(v, v + 4, row->spacing);
  }
  return 1;
}

int CQV_ToolTip::AddTextLink(const char* section, const char* text, int id,
                             const fs::path* filePtr) {
  sQVToolTipTool* t = toolFor(id);
  if (t == nullptr || section == nullptr) return 0;
  const fs::path file = filePtr != nullptr ? *filePtr : StyleFilePath();
  sQVToolTipLink link;
  link.plainColor = plat::RGB(40, 40, 200);
  link.moverColor = plat::RGB(100, 100, 100);
  link.pressColor = plat::RGB(50, 50, 50);
  ReadColor(file, section, "LNK_PLAIN", &link.plainColor);
  ReadColor(file, section, "LNK_PRESS", &link.pressColor);
  ReadColor(file, section, "LNK_MOVER", &link.moverColor);
  std::string linkText;
  const bool hasText = readString(file, section, "LNK_TEXT", &linkText, 1023);
  int flag = 0;
  if (!readNumber(file, section, "LNK_ACTIONFLAG", &flag)) {
    log(plat::LogLevel::Info, "tooltip: link [%s] has no LNK_ACTIONFLAG", section);
    return 0;
  }
  if (flag != 0 && !readString(file, section, "LNK_ACTION", &link.actionText, 1023)) return 0;
  link.actionFlag = static_cast<uint32_t>(flag);
  link.text = hasText ? linkText : (text != nullptr ? text : "");
  t->links.push_back(std::move(link));
  std::string font;
  if (readString(file, section, "LNK_FONT", &font, 99)) SetLinkFont(font.c_str(), id, &file);
  return 1;
}

namespace {

// The shared link bitmaps, loaded on first need and freed with the last tip.
struct SharedBitmaps {
  std::shared_ptr<CQV_DIB> plain, mover, press;
  bool loaded = false;
};
SharedBitmaps& shared() {
  static SharedBitmaps s;
  return s;
}

std::shared_ptr<CQV_DIB> loadPicture(const fs::path& path) {
  auto dib = std::make_shared<CQV_DIB>();
  if (!dib->LoadFromFile(path.string().c_str())) return nullptr;
  return dib;
}

std::shared_ptr<CQV_DIB> cut(const CQV_DIB* src, plat::Rect r) {
  if (src == nullptr || src->GetWidth() <= 0) return nullptr;
  r.left = std::clamp(r.left, 0, src->GetWidth());
  r.right = std::clamp(r.right, 0, src->GetWidth());
  r.top = std::clamp(r.top, 0, src->GetAbsHeight());
  r.bottom = std::clamp(r.bottom, 0, src->GetAbsHeight());
  if (r.right <= r.left || r.bottom <= r.top) return nullptr;
  auto dib = std::make_shared<CQV_DIB>();
  if (!dib->LoadFromDIB(src, &r)) return nullptr;
  return dib;
}

}  // namespace

void CQV_ToolTip::FreeSharedBitmaps() { shared() = SharedBitmaps{}; }

void CQV_ToolTip::ensureSharedBitmaps() {
  SharedBitmaps& sb = shared();
  if (sb.loaded) return;
  sb.loaded = true;
  const fs::path folder = StyleFilePath().parent_path().parent_path();
  for (auto [ptr, name] :
       {std::pair{&sb.plain, "LnkU.bmp"}, {&sb.mover, "LnkH.bmp"}, {&sb.press, "LnkD.bmp"}}) {
    fs::path p = folder / name;
    OnLinkBitmapPath(p);
    *ptr = loadPicture(p);
    if (!*ptr) log(plat::LogLevel::Warning, "tooltip: no link bitmap %s", p.string().c_str());
  }
}

int CQV_ToolTip::AddGraphicLink(const char* section, const char* text, int id,
                                const fs::path* filePtr) {
  sQVToolTipTool* t = toolFor(id);
  if (t == nullptr || section == nullptr) return 0;
  const fs::path file = filePtr != nullptr ? *filePtr : StyleFilePath();
  int placement[4];
  if (!readNumbers(file, section, "LNK_PLACEMENT", placement)) return 0;
  int flag = 0;
  std::string action;
  if (!readNumber(file, section, "LNK_ACTIONFLAG", &flag)) return 0;
  if (flag != 0 && !readString(file, section, "LNK_ACTION", &action, 1023)) return 0;
  ensureSharedBitmaps();
  const SharedBitmaps& sb = shared();
  std::shared_ptr<CQV_DIB> plain = sb.plain, press = sb.press, mover = sb.mover;
  const fs::path folder = StyleFilePath().parent_path().parent_path().parent_path();
  std::string name;
  if (readString(file, section, "LNK_DIBPlain", &name, 259)) {
    if (auto p = loadPicture(folder / name)) {
      plain = p;
      // Each later key falls back to the file named before it.
      std::string pressName = name, moverName;
      readString(file, section, "LNK_DIBPress", &pressName, 259);
      moverName = pressName;
      readString(file, section, "LNK_DIBMover", &moverName, 259);
      if (auto q = loadPicture(folder / pressName)) press = q;
      if (auto q = loadPicture(folder / moverName)) mover = q;
    }
  }
  if (!plain || !press || !mover) return 0;
  sQVToolTipLink link;
  link.bitmap = 1;
  plat::Rect r{placement[0], placement[1], placement[2], placement[3]};
  if (r.right <= r.left || r.bottom <= r.top) r = {0, 0, plain->GetWidth(), plain->GetAbsHeight()};
  link.plain = cut(plain.get(), r);
  link.press = cut(press.get(), r);
  link.mover = cut(mover.get(), r);
  if (!link.plain || !link.press || !link.mover) return 0;
  link.rect = r;
  link.actionFlag = static_cast<uint32_t>(flag);
  link.actionText = action;
  int stretch[4];
  if (readNumbers(file, section, "LNK_STRETCH", stretch)) {
    link.stretchLeft = stretch[0];
    link.stretchRight = stretch[1];
  }
  std::string linkText;
  link.text = readString(file, section, "LNK_TEXT", &linkText, 1023)
                  ? linkText
                  : (text != nullptr ? text : "");
  t->links.push_back(std::move(link));
  std::string font;
  if (readString(file, section, "LNK_FONT", &font, 99)) SetLinkFont(font.c_str(), id, &file);
  return 1;
}

int CQV_ToolTip::SetLinkFont(const char* section, int id, const fs::path* filePtr) {
  sQVToolTipTool* t = toolFor(id);
  if (t == nullptr || section == nullptr || t->links.empty()) return 0;
  std::string name = section;
  if (name.size() > 99) name.resize(99);
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i].name == name && i > 0) {
      t->links.back().fontIndex = static_cast<int>(i);
      return 1;
    }
  const fs::path file = filePtr != nullptr ? *filePtr : StyleFilePath();
  plat::LogFont lf =
      !fonts_.empty() && fonts_[0].font ? fonts_[0].font->logFont() : plat::LogFont{};
  std::string face;
  if (readString(file, name.c_str(), "FACENAME", &face, 31))
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
  int v;
  if (readNumber(file, name.c_str(), "ESCAPEMENT", &v)) lf.lfEscapement = v;
  if (readNumber(file, name.c_str(), "ORIENTATION", &v)) lf.lfOrientation = v;
  if (readNumber(file, name.c_str(), "HEIGHT", &v)) lf.lfHeight = v;
  if (readNumber(file, name.c_str(), "WIDTH", &v)) lf.lfWidth = v;
  if (readNumber(file, name.c_str(), "WEIGHT", &v)) lf.lfWeight = v;
  if (readNumber(file, name.c_str(), "ITALIC", &v)) lf.lfItalic = static_cast<uint8_t>(v & 0xFF);
  if (readNumber(file, name.c_str(), "STRIKEOUT", &v))
    lf.lfStrikeOut = static_cast<uint8_t>(v & 0xFF);
  if (readNumber(file, name.c_str(), "UNDERLINE", &v))
    lf.lfUnderline = static_cast<uint8_t>(v & 0xFF);
  fonts_.push_back({name, std::unique_ptr<plat::Font>(plat::CreateFontIndirect(&lf))});
  t->links.back().fontIndex = static_cast<int>(fonts_.size() - 1);
  return 1;
}

bool CQV_ToolTip::AddImage(const char* section, int id) {
  sQVToolTipTool* t = toolFor(id);
  if (t == nullptr || section == nullptr) return false;
  const fs::path file = StyleFilePath();
  sQVToolTipImage img;
  int v[4] = {0, 0, 0, 0};
  plat::Rect part{};
  if (readNumbers(file, section, "TT_STATIC_RECT", v)) part = {v[0], v[1], v[2], v[3]};
  int n;
  if (readNumber(file, section, "TT_STATIC_RGN", &n)) img.row = static_cast<uint32_t>(n);
  if (readNumbers(file, section, "TT_STATIC_START", v)) {
    img.startX = v[0];
    img.startY = v[1];
  }
  if (readNumber(file, section, "TT_STATIC_ALIGNMENT", &n))
    img.alignment = static_cast<uint32_t>(n);
  if (readNumbers(file, section, "TT_STATIC_HSTRETCH", v)) std::copy(v, v + 2, img.hStretch);
  if (readNumbers(file, section, "TT_STATIC_VSTRETCH", v)) std::copy(v, v + 2, img.vStretch);
  // The shared plain link bitmap is the source of every image.
  ensureSharedBitmaps();
  img.image = cut(shared().plain.get(), part);
  if (!img.image) return false;
  t->images.push_back(std::move(img));
  return true;
}

void CQV_ToolTip::SetRowAlignment(uint32_t mask, uint32_t alignment, int id) {
  sQVToolTipTool* t = toolFor(id);
  if (t == nullptr) return;
  if (mask & (QVTT_ROW_HEADER | QVTT_ROW_ALL)) t->header.alignment = alignment;
  if (mask & (QVTT_ROW_BODY | QVTT_ROW_ALL)) t->body.alignment = alignment;
  if (mask & (QVTT_ROW_FOOTER | QVTT_ROW_ALL)) t->footer.alignment = alignment;
}

void CQV_ToolTip::SetBorder(uint32_t mask, plat::ColorRef color, int size, int id) {
  sQVToolTipTool* t = toolFor(id);
  if (t == nullptr) return;
  for (auto [bit, row] : {std::pair{QVTT_ROW_HEADER, &t->header},
                          {QVTT_ROW_BODY, &t->body},
                          {QVTT_ROW_FOOTER, &t->footer}})
    if (mask & (bit | QVTT_ROW_ALL)) {
      row->borderColor = color;
      row->borderSize = size;
    }
  if (mask & QVTT_ROW_TIP) {
    t->borderColor = color;
    t->borderSize = size;
  }
}

void CQV_ToolTip::SetSpacing(uint32_t mask, int l, int tp, int r, int b, int id) {
  sQVToolTipTool* t = toolFor(id);
  if (t == nullptr) return;
  const int s[4] = {l, tp, r, b};
  for (auto [bit, row] : {std::pair{QVTT_ROW_HEADER, &t->header},
                          {QVTT_ROW_BODY, &t->body},
                          {QVTT_ROW_FOOTER, &t->footer}})
    if (mask & (bit | QVTT_ROW_ALL)) std::copy(s, s + 4, row->spacing);
  if (mask & QVTT_ROW_TIP) std::copy(s, s + 4, t->spacing);
}
