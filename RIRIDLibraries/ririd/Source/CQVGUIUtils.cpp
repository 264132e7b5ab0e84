#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButtonWords.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

namespace {

// Library-wide values.
struct LibraryState {
  uint32_t flags = 0;
  uint8_t charSet = 0;
  std::string dialogFace = "Tahoma";
  int dialogSize = 8;
  int fontMode = 0;
  int knobMode = 1;  // rotary drag on at start
};
constexpr int kSubstitutionLanguageMask = 2;

LibraryState& state() {
  static LibraryState s;
  return s;
}

CQVStringAndIntTable* g_constantTable = nullptr;
CQV_DIBList* g_dibList = nullptr;
CQVTimerObject* g_timerObject = nullptr;

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads a key's text into a 512-byte buffer, as every value reader does.
bool readText(CQVIniFileReader* reader, const char* section, const char* key, char (&buffer)[512]) {
  buffer[0] = 0;
  if (reader == nullptr || section == nullptr || key == nullptr) return false;
  reader->GetString(section, key, "", buffer, sizeof buffer);
  return buffer[0] != 0;
}

// Integers one after another, `blanks` counting as separators; at most n.
int parseInts(const char* text, const char* blanks, int* out, int n) {
  int count = 0;
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p != 0 && count < n) {
    while (*p != 0 && (std::isspace(static_cast<unsigned char>(*p)) || std::strchr(blanks, *p)))
      ++p;
    if (*p == 0) break;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) {
      // Not a number: skip the token.
      while (*p != 0 && !std::isspace(static_cast<unsigned char>(*p)) && !std::strchr(blanks, *p))
        ++p;
      continue;
    }
    out[count++] = static_cast<int>(v);
    p = end;
  }
  return count;
}

bool transparentPixel(plat::ColorRef c, plat::ColorRef key, plat::ColorRef tol) {
  return std::abs(plat::GetRValue(c) - plat::GetRValue(key)) <= plat::GetRValue(tol) &&
         std::abs(plat::GetGValue(c) - plat::GetGValue(key)) <= plat::GetGValue(tol) &&
         std::abs(plat::GetBValue(c) - plat::GetBValue(key)) <= plat::GetBValue(tol);
}

// Scans a w x h area through get(x, y) into one-pixel runs.
template <class Get>
std::vector<plat::Rect> scanRuns(const plat::Rect& r, bool rows, plat::ColorRef key,
                                 plat::ColorRef tol, Get&& get) {
  std::vector<plat::Rect> runs;
  if (rows) {
    for (int y = r.top; y < r.bottom; ++y) {
      int start = -1;
      for (int x = r.left; x < r.right; ++x) {
        const bool opaque = !transparentPixel(get(x, y), key, tol);
        if (opaque && start < 0) start = x;
        if (!opaque && start >= 0) {
          runs.push_back({start, y, x, y + 1});
          start = -1;
        }
      }
      if (start >= 0) runs.push_back({start, y, r.right, y + 1});
    }
  } else {
    for (int x = r.left; x < r.right; ++x) {
      int start = -1;
      for (int y = r.top; y < r.bottom; ++y) {
        const bool opaque = !transparentPixel(get(x, y), key, tol);
        if (opaque && start < 0) start = y;
        if (!opaque && start >= 0) {
          runs.push_back({x, start, x + 1, y});
          start = -1;
        }
      }
      if (start >= 0) runs.push_back({x, start, x + 1, r.bottom});
    }
  }
  return runs;
}

plat::Region unionRange(const std::vector<plat::Rect>& rects, size_t from, size_t to) {
  if (to - from == 1) return plat::Region::fromRect(rects[from]);
  const size_t mid = from + (to - from) / 2;
  return plat::Region::combine(unionRange(rects, from, mid), unionRange(rects, mid, to),
                               plat::RegionOp::Or);
}

}  // namespace

// ---------------------------------------------------------------------------
// The utilities object.

CQVGUIUtils::CQVGUIUtils() {
  std::error_code ec;
  workingDirectory_ = std::filesystem::current_path(ec).string().substr(0, 511);
  if (g_constantTable == nullptr) g_constantTable = new CQVStringAndIntTable();
  if (g_dibList == nullptr) g_dibList = new CQV_DIBList();
  if (g_timerObject == nullptr) {
    try {
      g_timerObject = new CQVTimerObject();
    } catch (const CQVTextException& e) {
      // The library runs without it.
      plat::log(plat::LogLevel::Warning, "GUI library: no timer object (%s)", e.GetText().c_str());
    }
  }
}

CQVGUIUtils::~CQVGUIUtils() {
  // Template entries first: they hand their bitmaps back to the DIB list.
  ClearTemplateCache();
  delete g_dibList;
  g_dibList = nullptr;
  delete g_constantTable;
  g_constantTable = nullptr;
  ClearIniCache();
  delete g_timerObject;
  g_timerObject = nullptr;
}

CQVGUIUtils& GetGUIUtils() {
  static CQVGUIUtils utils;
  return utils;
}
CQVStringAndIntTable* GetConstantTable() {
  GetGUIUtils();
  return g_constantTable;
}
CQV_DIBList* GetDIBList() {
  GetGUIUtils();
  return g_dibList;
}
CQVTimerObject* GetTimerObject() {
  GetGUIUtils();
  return g_timerObject;
}

int64_t CQVGUIUtils::now() {
  // A strictly rising use counter orders the records as the performance
  // counter would, without two opens ever sharing a time.
  return ++clock_;
}

void CQVGUIUtils::retire(IniRecord& record) {
  if (record.inUse) retiredInUse_.push_back(record.reader);
  record.reader.reset();
}

std::shared_ptr<CQVIniFileReader> CQVGUIUtils::open(const char* path, bool reload, bool noTrim) {
  if (!haveCache_ || path == nullptr) return nullptr;
  auto it = std::find_if(iniCache_.begin(), iniCache_.end(),
                         [&](const IniRecord& r) { return equalNoCase(r.path, path); });
  bool trim = !noTrim;
  if (it != iniCache_.end()) {
    if (!reload) {
      it->lastUse = now();
      return it->reader;
    }
    retire(*it);
    iniCache_.erase(it);
    trim = true;
  }
  auto reader = std::make_shared<CQVIniFileReader>();
  if (!reader->LoadFromFile(path)) {
    plat::log(plat::LogLevel::Warning, "GUI library: cannot load \"%s\"", path);
    return nullptr;
  }
  if (trim && GetIniCacheUsage() > iniLimit_)
    TrimIniCache(static_cast<uint32_t>(static_cast<uint64_t>(iniLimit_) * 8 / 10));
  iniCache_.push_back({path, reader, now(), false});
  return reader;
}

CQVIniFileReader* CQVGUIUtils::OpenIniFile(const char* path, bool reload, bool noTrim) {
  return open(path, reload, noTrim).get();
}

std::shared_ptr<CQVIniFileReader> CQVGUIUtils::OpenIniFileShared(const char* path, bool reload,
                                                                bool noTrim) {
  return open(path, reload, noTrim);
}

bool CQVGUIUtils::SetReaderInUse(const CQVIniFileReader* reader, bool inUse) {
  if (reader == nullptr) return false;
  for (auto& r : iniCache_) {
    if (r.reader.get() == reader) {
      r.inUse = inUse;
      return true;
    }
  }
  // A reader that left the cache while in use: its use ends here.
  for (auto it = retiredInUse_.begin(); it != retiredInUse_.end(); ++it) {
    if (it->get() == reader) {
      if (!inUse) retiredInUse_.erase(it);
      return true;
    }
  }
  return false;
}

uint32_t CQVGUIUtils::GetIniCacheUsage() const {
  if (!haveCache_) return 0xFFFFFFFFu;
  uint64_t total = static_cast<uint64_t>(iniCache_.capacity()) * 40;
  for (const auto& r : iniCache_) total += r.reader->GetMemoryEstimate();
  return static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFEu));
}

bool CQVGUIUtils::SetIniCacheLimit(uint32_t bytes) {
  if (bytes < kIniCacheDefaultLimit) return false;
  iniLimit_ = bytes;
  if (GetIniCacheUsage() >= bytes)
    return TrimIniCache(static_cast<uint32_t>(static_cast<uint64_t>(bytes) * 8 / 10));
  return true;
}

bool CQVGUIUtils::TrimIniCache(uint32_t target) {
  const uint32_t usage = GetIniCacheUsage();
  if (!haveCache_ || usage <= target || iniCache_.size() <= 1) return false;
  std::stable_sort(iniCache_.begin(), iniCache_.end(),
                   [](const IniRecord& a, const IniRecord& b) { return a.lastUse < b.lastUse; });
  uint64_t freed = 0;
  std::vector<IniRecord> kept;
  kept.reserve(iniCache_.size());
  for (auto& r : iniCache_) {
    // Readers in use, and readers a caller shares, stay.
    const bool held = r.inUse || r.reader.use_count() > 1;
    if (usage - std::min<uint64_t>(freed, usage) > target && !held) {
      freed += r.reader->GetMemoryEstimate();
      continue;
    }
    kept.push_back(std::move(r));
  }
  iniCache_ = std::move(kept);
  return true;
}

void CQVGUIUtils::ClearIniCache() {
  iniCache_.clear();
  iniCache_.shrink_to_fit();
  retiredInUse_.clear();
}

void CQVGUIUtils::ClearTemplateCache() {
  std::vector<CQVTemplateCacheRecord> records;
  records.swap(templateCache_);
  for (CQVTemplateCacheRecord& r : records) delete r.entry;
}

// ---------------------------------------------------------------------------
// Start-up and settings.

bool InitGUILibrary(const char* folder, const char* fileName, uint32_t libraryFlags,
                    uint8_t charSet) {
  GetGUIUtils();
  // The drop messages that universal buttons relay to their parents.
  plat::RegisterWindowMessage(kQVQueryDropMessage);
  plat::RegisterWindowMessage(kQVDoDropMessage);
  LibraryState& s = state();
  s.flags = libraryFlags;
  s.charSet = charSet;
  CQVLegacyIniFileSupport::SetDefaultFontCharSet(charSet);
  plat::LogFont font;
  CopyDefaultLogFont(&font);
  font.lfCharSet = charSet;
  SetDefaultLogFont(&font);
  // The version answers are fixed, so this stays off here.
  if ((libraryFlags & QVLIB_FLG_GLASS_ON_VISTA) != 0 && GetGUIUtils().IsWindowsVista())
    SetVistaDialogStyle(true);
  const std::string dir = plat::fromWindowsPath(folder != nullptr ? folder : "");
  const std::string name = plat::fromWindowsPath(fileName != nullptr ? fileName : "");
  const std::string path = dir + name;
  if (path.empty()) return true;
  // Skin files are found without regard to case, as on the system they
  // were made for.
  std::filesystem::path resolved = path;
  std::error_code ec;
  if (!std::filesystem::exists(resolved, ec) && !dir.empty()) {
    if (auto found = plat::findCaseInsensitive(dir, name)) resolved = *found;
  }
  CQVIniFileReader reader;
  if (!reader.LoadFromFile(resolved.string().c_str())) {
    plat::log(plat::LogLevel::Warning, "GUI library: settings file \"%s\" not loaded",
              path.c_str());
    return false;
  }
  char text[512];
  if (reader.GetString("library", "forcefont", "", text, sizeof text) > 0 && text[0] != 0) {
    SetDialogFontMode(static_cast<int>(std::atol(text)));
    char face[512];
    if (reader.GetString("library", "asianfont", "", face, sizeof face) > 0 && face[0] != 0)
      SetDialogFont(face, reader.GetInt("library", "asianfontsize", 8));
  }
  SetUseJoystick(reader.GetInt("library", "useJoystick", 0) == 1);
  return true;
}

bool InstallGUILibrary() {
  ResetDefaultEditBackground();
  // The numeric edits' drag cursors: the program's vertical drag cursor,
  // plain and with Ctrl or Shift.
  SetDefaultEditCursors(plat::kCursorVerticalDrag, plat::kCursorVerticalDragCtrl,
                        plat::kCursorVerticalDragShift);
  const std::string skin = (plat::programFolder() / "bitmaps").string() + "/";
  return InitGUILibrary(skin.c_str(), "ririd.4.0\\v8_style.ini", 12, 1);
}

bool SetUseJoystick(bool use) {
  const bool previous = GetUseJoystick();
  if (use)
    state().flags |= QVLIB_FLG_JOYSTICK;
  else
    state().flags &= ~QVLIB_FLG_JOYSTICK;
  return previous;
}
bool GetUseJoystick() { return (state().flags & QVLIB_FLG_JOYSTICK) != 0; }
uint32_t GetLibraryFlags() { return state().flags; }
uint8_t GetDefaultCharSet() { return state().charSet; }
void SetKnobMode(int mode) { state().knobMode = mode; }
int GetKnobMode() { return state().knobMode; }

int SetDialogFontMode(int mode) {
  const int previous = state().fontMode;
  state().fontMode = mode;
  return previous;
}
int GetDialogFontMode() { return state().fontMode; }
void SetDialogFont(const char* face, int pointSize) {
  if (face != nullptr) state().dialogFace = std::string(face).substr(0, 31);
  state().dialogSize = pointSize;
}
const std::string& GetDialogFontFace() { return state().dialogFace; }
int GetDialogFontSize() { return state().dialogSize; }

int GetSystemLanguageClass() {
  // The process locale stands for the system's default locale.
  const char* names[] = {std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                         std::getenv("LANG")};
  std::string locale;
  for (const char* n : names) {
    if (n != nullptr && *n != 0) {
      locale = n;
      break;
    }
  }
  if (locale.empty()) {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current != nullptr) locale = current;
  }
  const std::string lang = locale.substr(0, 2);
  return (lang == "zh" || lang == "ja" || lang == "ko") ? 2 : 1;
}

bool SubstituteDialogFont(const char*& templateName, const plat::DialogTemplate* source,
                          plat::DialogTemplate* memTemplate, void*& dlgInit) {
  try {
    if (templateName == nullptr || source == nullptr || memTemplate == nullptr) return false;
    const int mode = GetDialogFontMode();
    if (mode == -1) return false;
    if (mode == 0 && (GetSystemLanguageClass() & kSubstitutionLanguageMask) == 0) return false;
    *memTemplate = *source;
    memTemplate->fontFace = GetDialogFontFace();
    memTemplate->fontPoints = GetDialogFontSize();
    dlgInit = nullptr;  // our templates carry no dialog-init data
    templateName = nullptr;
    return true;
  } catch (...) {
    return false;
  }
}

bool RelayoutDialog(plat::HWND dialog) {
  if (!plat::IsWindow(dialog)) return false;
  plat::Rect units{0, 0, 10000, 10000};
  if (!plat::MapDialogRect(dialog, &units) || units.right <= 0 || units.bottom <= 0) return false;
  const int px = units.right, py = units.bottom;
  if (px == 15000 && py == 16250) return true;
  const double fx = 15000.0 / px, fy = 16250.0 / py;
  plat::Rect window, client;
  plat::GetWindowRect(dialog, &window);
  plat::GetClientRect(dialog, &client);
  const int dw = static_cast<int>(client.width() * fx) - client.width();
  const int dh = static_cast<int>(client.height() * fy) - client.height();
  plat::SetWindowPos(dialog, nullptr, 0, 0, window.width() + dw, window.height() + dh,
                     plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  for (plat::HWND child : plat::childWindows(dialog)) {
    plat::Rect r;
    plat::GetWindowRect(child, &r);
    plat::Point tl{r.left, r.top}, br{r.right, r.bottom};
    plat::ScreenToClient(dialog, &tl);
    plat::ScreenToClient(dialog, &br);
    const int left = static_cast<int>(tl.x * fx), top = static_cast<int>(tl.y * fy);
    int cx = static_cast<int>(br.x * fx) - left, cy = static_cast<int>(br.y * fy) - top;
    unsigned flags = plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOSENDCHANGING;
    if (equalNoCase(plat::className(child), "Static") &&
        (plat::windowStyle(child) & 0x800) != 0) {
      flags |= plat::SWP_NOSIZE;
      cx = r.width();
      cy = r.height();
    }
    plat::SetWindowPos(child, nullptr, left, top, cx, cy, flags);
  }
  return true;
}

bool IsOrvantaFont(const char* face) {
  return face != nullptr && std::strncmp(face, "Orvanta", 7) == 0;
}

bool IsFontUsable(const char* face) {
  // The maker's interface font is never installed here.
  return !IsOrvantaFont(face);
}

// ---------------------------------------------------------------------------
// Value readers and parsers.

void ParseRect(const char* text, int out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  parseInts(text, ",", out, 4);
}

void ParseColor(const char* text, plat::ColorRef* out) {
  if (out == nullptr) return;
  int v[3] = {0, 0, 0};
  parseInts(text, ",", v, 3);
  *out = plat::RGB(v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF);
}

uint32_t ParseFlags(const char* text, uint32_t def) {
  CQVStringAndIntTable* table = GetConstantTable();
  if (table == nullptr) return def;
  int32_t result = 0;
  table->StringToFlags(text, &result);
  return static_cast<uint32_t>(result);
}

bool ReadRectValue(CQVIniFileReader* reader, const char* section, const char* key,
                   plat::Rect* out, const plat::Rect* def) {
  char text[512];
  if (!readText(reader, section, key, text)) {
    if (out != nullptr && def != nullptr) *out = *def;
    return false;
  }
  int v[4];
  ParseRect(text, v);
  if (out != nullptr) *out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool ReadPointValue(CQVIniFileReader* reader, const char* section, const char* key,
                    plat::Point* out, const plat::Point* def) {
  char text[512];
  if (!readText(reader, section, key, text)) {
    if (out != nullptr && def != nullptr) *out = *def;
    return false;
  }
  int v[4];
  ParseRect(text, v);
  if (out != nullptr) *out = {v[0], v[1]};
  return true;
}

plat::ColorRef ReadColorValue(CQVIniFileReader* reader, const char* section, const char* key,
                              plat::ColorRef def) {
  char text[512];
  if (!readText(reader, section, key, text)) return def;
  plat::ColorRef c = def;
  ParseColor(text, &c);
  return c;
}

int ReadIntValue(CQVIniFileReader* reader, const char* section, const char* key, int def) {
  char text[512];
  if (!readText(reader, section, key, text)) return def;
  return static_cast<int>(std::atol(text));
}

uint32_t ReadFlagsValue(CQVIniFileReader* reader, const char* section, const char* key,
                        uint32_t def) {
  char text[512];
  if (!readText(reader, section, key, text)) return def;
  return ParseFlags(text, def);
}

uint32_t ReadOptionsValue(CQVIniFileReader* reader, const char* section, const char* keyOptions,
                          const char* keyAdd, const char* keyRemove, uint32_t def) {
  uint32_t result = def;
  char text[512];
  if (readText(reader, section, keyOptions, text)) result = ParseFlags(text, def);
  if (readText(reader, section, keyAdd, text)) result |= ParseFlags(text, 0);
  if (readText(reader, section, keyRemove, text)) result &= ~ParseFlags(text, 0);
  return result;
}

int ParseRegionPoints(const char* text, std::vector<CQVRegionPoint>* list) {
  if (list == nullptr) return 0;
  list->clear();
  if (text == nullptr) return 0;
  std::vector<int> numbers;
  const char* p = text;
  const char* blanks = ",;()";
  while (*p != 0) {
    while (*p != 0 && (std::isspace(static_cast<unsigned char>(*p)) || std::strchr(blanks, *p)))
      ++p;
    if (*p == 0) break;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) {
      ++p;
      continue;
    }
    numbers.push_back(static_cast<int>(v));
    p = end;
  }
  for (size_t i = 0; i + 4 <= numbers.size(); i += 4)
    list->push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]});
  return static_cast<int>(list->size());
}

int ResolveRegionPoints(std::vector<plat::Point>* holder, const std::vector<CQVRegionPoint>& list,
                        const plat::Rect& rect) {
  if (list.empty() || holder == nullptr) return 0;
  holder->clear();
  holder->reserve(list.size());
  for (const auto& r : list) {
    holder->push_back({r.x < 0 ? rect.right - r.right : rect.left + r.x,
                       r.y < 0 ? rect.bottom - r.bottom : rect.top + r.y});
  }
  return static_cast<int>(holder->size());
}

bool ExtractField(const char* text, char* out, int outSize, const char* separator, int index) {
  if (text == nullptr || out == nullptr || outSize <= 0 || separator == nullptr ||
      *separator == 0 || index < 1)
    return false;
  out[0] = 0;
  const std::string_view t(text), sep(separator);
  if (t.find(sep) == std::string_view::npos) return false;
  size_t start = 0;
  for (int i = 1; i < index; ++i) {
    const size_t next = t.find(sep, start);
    if (next == std::string_view::npos) return false;
    start = next + sep.size();
  }
  size_t end = t.find(sep, start);
  if (end == std::string_view::npos) end = t.size();
  const size_t n = std::min(end - start, static_cast<size_t>(outSize - 1));
  std::memcpy(out, text + start, n);
  out[n] = 0;
  return true;
}

bool ExtractIntField(const char* text, int* out, const char* separator, int index) {
  char field[512];
  if (out == nullptr || !ExtractField(text, field, sizeof field, separator, index)) return false;
  *out = static_cast<int>(std::strtol(field, nullptr, 10));
  return true;
}

void LongestToken(std::string& out, const char* text, const char* delimiters) {
  out.clear();
  if (text == nullptr) return;
  const std::string_view t(text);
  const std::string_view d(delimiters != nullptr ? delimiters : "");
  size_t start = 0;
  while (start <= t.size()) {
    size_t end = t.find_first_of(d, start);
    if (end == std::string_view::npos) end = t.size();
    if (end - start > out.size()) out = std::string(t.substr(start, end - start));
    start = end + 1;
  }
}

int64_t RoundToInt(double x) {
  return x >= 0 ? static_cast<int64_t>(x + 0.5) : static_cast<int64_t>(x - 0.5);
}

bool IsRectInsideImage(const CQV_DIBBase* image, plat::Rect* rect) {
  if (image == nullptr || rect == nullptr || image->GetHeader() == nullptr) return false;
  plat::Rect r = *rect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (plat::IsRectEmpty(r)) return false;
  *rect = r;
  return r.left >= 0 && r.top >= 0 && r.right <= image->GetWidth() &&
         r.bottom <= image->GetAbsHeight();
}

bool ValidateImageRect(plat::Rect* out, const CQV_DIBBase* image, const plat::Rect* part) {
  if (out == nullptr) return false;
  plat::Rect r = part != nullptr ? *part : *out;
  if (!IsRectInsideImage(image, &r)) return false;
  *out = r;
  return true;
}

// ---------------------------------------------------------------------------
// Window helpers.

int FindFreeDlgCtrlId(plat::HWND dialog) {
  // The layer searches 101..0xDFFF; when all are taken the end id is the
  // answer, taken or not.
  const int id = plat::findFreeDlgCtrlId(dialog);
  return id != 0 ? id : 0xE000;
}

bool ExcludeSiblingsClip(plat::HDC dc, plat::HWND window) {
  if (dc == nullptr || !plat::IsWindow(window)) return false;
  plat::Rect own;
  plat::GetWindowRect(window, &own);
  plat::HWND parent = plat::GetParent(window);
  const std::vector<plat::HWND> level =
      parent != nullptr ? plat::childWindows(parent) : plat::topLevelWindows();
  for (plat::HWND sibling : level) {
    if (sibling == window || !plat::IsWindowVisible(sibling)) continue;
    plat::Rect r;
    plat::GetWindowRect(sibling, &r);
    if (r.left >= own.left && r.top >= own.top && r.right <= own.right && r.bottom <= own.bottom)
      plat::ExcludeClipRect(dc, r.left - own.left, r.top - own.top, r.right - own.left,
                            r.bottom - own.top);
  }
  return true;
}

bool IsControlEnabled(plat::HWND window) {
  return plat::IsWindow(window) && plat::IsWindowEnabled(window);
}

bool ShowControl(plat::HWND window, int showCommand) {
  if (!plat::IsWindow(window)) return false;
  plat::ShowWindow(window, showCommand);
  return true;
}

bool ShowDlgItem(plat::HWND dialog, int id, int showCommand) {
  if (!plat::IsWindow(dialog)) return false;
  return ShowControl(plat::GetDlgItem(dialog, id), showCommand);
}

bool ShowDlgItems(plat::HWND dialog, int showCommand, const int* ids) {
  if (!plat::IsWindow(dialog) || ids == nullptr) return false;
  for (; *ids != 0; ++ids) ShowDlgItem(dialog, *ids, showCommand);
  return true;
}

bool SetFocusIf(plat::HWND window, bool condition) {
  if (!condition || !plat::IsWindow(window)) return false;
  plat::SetFocus(window);
  return true;
}

bool SetFocusDlgItem(plat::HWND dialog, int id, bool condition) {
  if (!plat::IsWindow(dialog)) return false;
  return SetFocusIf(plat::GetDlgItem(dialog, id), condition);
}

int GetWindowTextChecked(plat::HWND window, std::string* out) {
  if (!plat::IsWindow(window) || out == nullptr) return -1;
  *out = plat::windowText(window);
  return static_cast<int>(out->size());
}

bool SetWindowTextChecked(plat::HWND window, const char* text) {
  if (!plat::IsWindow(window) || text == nullptr) return false;
  return plat::SetWindowText(window, text);
}

bool ScreenToParentClient(plat::HWND window, plat::Rect* rect) {
  if (!plat::IsWindow(window) || rect == nullptr) return false;
  if ((plat::windowStyle(window) & plat::WS_CHILD) == 0) return false;
  plat::HWND parent = plat::GetParent(window);
  if (parent == nullptr) return false;
  plat::Point tl{rect->left, rect->top}, br{rect->right, rect->bottom};
  plat::ScreenToClient(parent, &tl);
  plat::ScreenToClient(parent, &br);
  *rect = {tl.x, tl.y, br.x, br.y};
  return true;
}

bool AdjustRectForWindow(plat::HWND window, plat::Rect* rect) {
  if (!plat::IsWindow(window) || rect == nullptr) return false;
  return plat::AdjustWindowRectEx(rect, plat::windowStyle(window), false,
                                  plat::windowExStyle(window));
}

bool AlignToWindow(plat::HWND window, plat::HWND reference, uint32_t referenceEdges,
                   uint32_t ownEdges, bool resize, const plat::Point* offset,
                   unsigned extraFlags) {
  if (!plat::IsWindow(window) || !plat::IsWindow(reference)) return false;
  const plat::Point off = offset != nullptr ? *offset : plat::Point{};
  plat::Rect r, ref;
  plat::GetWindowRect(window, &r);
  plat::GetWindowRect(reference, &ref);
  const int refX = (referenceEdges & RIRID_RIGHT) != 0 ? ref.right : ref.left;
  const int refY = (referenceEdges & RIRID_BOTTOM) != 0 ? ref.bottom : ref.top;
  const int w = r.width(), h = r.height();
  if ((ownEdges & RIRID_LEFT) != 0) {
    r.left = refX + off.x;
    if (!resize) r.right = r.left + w;
  } else if ((ownEdges & RIRID_RIGHT) != 0) {
    r.right = refX - off.x;
    if (!resize) r.left = r.right - w;
  }
  if ((ownEdges & RIRID_TOP) != 0) {
    r.top = refY + off.y;
    if (!resize) r.bottom = r.top + h;
  } else if ((ownEdges & RIRID_BOTTOM) != 0) {
    r.bottom = refY - off.y;
    if (!resize) r.top = r.bottom - h;
  }
  ScreenToParentClient(window, &r);
  unsigned flags = plat::SWP_NOACTIVATE | plat::SWP_NOZORDER | extraFlags;
  if (!resize) flags |= plat::SWP_NOSIZE;
  plat::SetWindowPos(window, nullptr, r.left, r.top, r.width(), r.height(), flags);
  if ((ownEdges & RIRID_INVALIDATE) != 0) plat::InvalidateRect(window, nullptr, true);
  if ((referenceEdges & RIRID_INVALIDATE) != 0) plat::InvalidateRect(reference, nullptr, true);
  return true;
}

plat::Region UnionOfRects(const std::vector<plat::Rect>& rects) {
  if (rects.empty()) return {};
  return unionRange(rects, 0, rects.size());
}

bool CreateRegionFromImage(plat::Region* region, const CQV_DIBBase* image, const plat::Rect* rect,
                           plat::ColorRef key, plat::ColorRef tolerance, bool rows) {
  if (region == nullptr || image == nullptr || rect == nullptr || image->GetHeader() == nullptr)
    return false;
  const plat::Rect r = *rect;
  if (r.left < 0 || r.top < 0 || r.right > image->GetWidth() || r.bottom > image->GetAbsHeight() ||
      r.left > r.right || r.top > r.bottom) {
    plat::log(plat::LogLevel::Warning, "GUI library: region rectangle outside the picture");
    return false;
  }
  const int bits = image->GetBitCount();
  std::vector<plat::Rect> runs;
  if (bits == 24 || bits == 32) {
    const int step = bits / 8;
    runs = scanRuns(r, rows, key, tolerance, [&](int x, int y) {
      const uint8_t* p = image->GetRow(y) + x * step;
      return plat::RGB(p[2], p[1], p[0]);
    });
  } else {
    runs = scanRuns(r, rows, key, tolerance,
                    [&](int x, int y) { return image->GetPixelAt({x, y}); });
  }
  *region = plat::Region::combine(*region, UnionOfRects(runs), plat::RegionOp::Or);
  return true;
}

bool CreateRegionFromDC(plat::Region* region, plat::HDC dc, const plat::Rect* rect,
                        plat::ColorRef key, plat::ColorRef tolerance, bool rows) {
  if (region == nullptr || dc == nullptr || rect == nullptr) return false;
  // The scan takes in the rectangle's right (rows) or bottom (columns) edge.
  plat::Rect r = *rect;
  if (rows)
    ++r.right;
  else
    ++r.bottom;
  const auto runs = scanRuns(r, rows, key, tolerance,
                             [&](int x, int y) { return plat::GetPixel(dc, x, y); });
  *region = plat::Region::combine(*region, UnionOfRects(runs), plat::RegionOp::Or);
  return true;
}

bool CreateWindowRegion(plat::Region* region, const plat::Rect* destination,
                        const plat::Rect* borders, const CQV_DIBBase* image,
                        const tagsRIRIDGenericOptions& settings, plat::ColorRef key,
                        plat::ColorRef tolerance) {
  if (region == nullptr || destination == nullptr || image == nullptr ||
      image->GetHeader() == nullptr)
    return false;
  const int w = destination->width(), h = destination->height();
  if (w <= 0 || h <= 0) return false;
  // The picture drawn into a layer of the destination's size.
  auto layer = plat::Bitmap::createCompatible(w, h);
  if (!layer) return false;
  plat::DeviceContext dc;
  dc.selectBitmap(layer.get());
  const plat::Rect local{0, 0, w, h};
  image->DrawWithParams(&dc, &local, settings);
  auto get = [&](int x, int y) { return plat::colorRefFromBgra(layer->surface().row32(y)[x]); };
  std::vector<plat::Rect> runs;
  const plat::Rect b = borders != nullptr ? *borders : plat::Rect{};
  if (b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0) {
    runs = scanRuns(local, true, key, tolerance, get);
  } else {
    const plat::Rect inner{b.left, b.top, w - b.right, h - b.bottom};
    if (inner.left < inner.right && inner.top < inner.bottom) runs.push_back(inner);
    auto add = [&](const plat::Rect& strip, bool rows) {
      plat::Rect s{std::max(strip.left, 0), std::max(strip.top, 0), std::min(strip.right, w),
                   std::min(strip.bottom, h)};
      if (s.left >= s.right || s.top >= s.bottom) return;
      auto part = scanRuns(s, rows, key, tolerance, get);
      runs.insert(runs.end(), part.begin(), part.end());
    };
    add({0, 0, b.left, h}, false);
    add({w - b.right, 0, w, h}, false);
    add({0, 0, w, b.top}, true);
    add({0, h - b.bottom, w, h}, true);
  }
  plat::Region shape = UnionOfRects(runs);
  shape.offset(destination->left, destination->top);
  *region = plat::Region::combine(*region, shape, plat::RegionOp::Or);
  return true;
}
