// The GUI library's global state and shared helpers.
//
// CQVGUIUtils exists once for the whole program (GetGUIUtils makes it on
// first use, before any window) and owns the library's global objects: the
// constant name table, the picture list, the timer object, the template cache
// and the INI file cache. InitGUILibrary reads the library settings file
// once, while the main window is made. Beside them: the dialog font
// substitution and re-layout, the typed value readers and text parsers of
// the skin files, and small window helpers used by the controls and the
// program's dialogs.
//
// INI file cache: every skin file is parsed once and shared, bounded by a
// memory estimate. The cache holds each reader through shared ownership, so
// a reader leaves the cache (reload, trim, clear) without being freed while
// a caller holds it: a reader marked in use with SetReaderInUse, or a copy
// handed out by OpenIniFileShared, stays alive until that use ends.
//
// Main thread only; nothing here locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIBList.h"
#include "RIRIDLibraries/ririd/Source/QVIniFileReader.h"
#include "RIRIDLibraries/ririd/Source/QVStringAndIntTable.h"
#include "platform/ui/gdi/Region.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"

class CQVControlTemplateCacheEntry;

// Edge bits of AlignToWindow (the constant name table's RIRID_ values).
constexpr uint32_t RIRID_NONE = 0, RIRID_LEFT = 1, RIRID_RIGHT = 2, RIRID_TOP = 4,
                   RIRID_BOTTOM = 8, RIRID_PERCENT_WIDTH = 0x10, RIRID_PERCENT_HEIGHT = 0x20,
                   RIRID_SIZEX = 0x80, RIRID_SIZEY = 0x100, RIRID_CENTERX = 0x200,
                   RIRID_CENTERY = 0x400, RIRID_CENTER = 0x600;
// Flag bit without a name: invalidate the window after the move.
constexpr uint32_t RIRID_INVALIDATE = 0x40;

// Library flags.
constexpr uint32_t QVLIB_FLG_JOYSTICK = 0x1, QVLIB_FLG_GLASS_ON_VISTA = 0x2,
                   QVLIB_FLG_DESIGNER_CLIENTPOS = 0x4, QVLIB_FLG_EDIT_NOTIFY_ENTER = 0x8;

// The default and the smallest INI cache limit.
constexpr uint32_t kIniCacheDefaultLimit = 0x80000;

// The system identification of CQVGUIUtils' base: our answers are fixed
// (no Windows version applies here).
class CQVOSVersionInfo {
 public:
  virtual ~CQVOSVersionInfo() = default;
  int GetMajorVersion() const { return 5; }
  int GetMinorVersion() const { return 1; }
  bool IsWindowsVista() const { return GetMajorVersion() == 6 && GetMinorVersion() == 0; }
};

// A record of the template cache (CQVControlTemplateCacheEntry.h): the
// entry is shared by every dialog naming the file and deleted when the last
// of its users releases it.
struct CQVTemplateCacheRecord {
  std::string fileName;
  std::string folder;
  CQVControlTemplateCacheEntry* entry = nullptr;  // owned
  int users = 1;
};

class CQVGUIUtils : public CQVOSVersionInfo {
 public:
  CQVGUIUtils();
  ~CQVGUIUtils() override;
  CQVGUIUtils(const CQVGUIUtils&) = delete;
  CQVGUIUtils& operator=(const CQVGUIUtils&) = delete;

  const std::string& GetWorkingDirectory() const { return workingDirectory_; }

  struct IniRecord {
    std::string path;
    std::shared_ptr<CQVIniFileReader> reader;
    int64_t lastUse = 0;
    bool inUse = false;
  };

  // The cache (see the file's head). OpenIniFile returns a reader the cache
  // keeps; mark it with SetReaderInUse while holding it across other opens.
  CQVIniFileReader* OpenIniFile(const char* path, bool reload, bool noTrim);
  // The same reader, with a share of its ownership for the caller.
  std::shared_ptr<CQVIniFileReader> OpenIniFileShared(const char* path, bool reload, bool noTrim);
  bool SetReaderInUse(const CQVIniFileReader* reader, bool inUse);
  // Records times 40 plus every reader's estimate; 0xFFFFFFFF without a cache.
  uint32_t GetIniCacheUsage() const;
  // Refused below 0x80000. Stores the limit, then trims to 80 % of it when
  // the usage has reached it.
  bool SetIniCacheLimit(uint32_t bytes);
  uint32_t GetIniCacheLimit() const { return iniLimit_; }
  bool TrimIniCache(uint32_t targetBytes);
  void ClearIniCache();
  const std::vector<IniRecord>& IniRecords() const { return iniCache_; }

  std::vector<CQVTemplateCacheRecord>& TemplateCache() { return templateCache_; }
  // The template cache (defined with the entry, CQVControlTemplateCacheEntry.cpp):
  // the shared entry of (folder, fileName), compared without case, with the
  // caller counted as a user; none when the file cannot be loaded. Release
  // lets one user go and deletes the entry with the last; false when no
  // record holds it.
  CQVControlTemplateCacheEntry* GetTemplateFile(const char* folder, const char* fileName);
  bool ReleaseTemplateFile(CQVControlTemplateCacheEntry* entry);
  // Deletes every template entry (at shut-down).
  void ClearTemplateCache();

 private:
  int64_t now();
  std::shared_ptr<CQVIniFileReader> open(const char* path, bool reload, bool noTrim);
  // Drops the cache's share; a reader in use is parked until its use ends.
  void retire(IniRecord& record);

  std::string workingDirectory_;
  std::vector<IniRecord> iniCache_;
  std::vector<std::shared_ptr<CQVIniFileReader>> retiredInUse_;
  std::vector<CQVTemplateCacheRecord> templateCache_;
  uint32_t iniLimit_ = kIniCacheDefaultLimit;
  int64_t clock_ = 0;
  bool haveCache_ = true;
};

// The one utilities object, made on first use.
CQVGUIUtils& GetGUIUtils();
// The library-wide objects it owns (null when missing).
CQVStringAndIntTable* GetConstantTable();
CQV_DIBList* GetDIBList();
CQVTimerObject* GetTimerObject();

// Start-up (CQVGUIUtils::InitLibrary). The program passes its skin folder,
// "ririd.4.0\v8_style.ini", flags 12 and character set 1. FALSE when the
// settings file cannot be loaded (the defaults then stay).
bool InitGUILibrary(const char* folder, const char* fileName, uint32_t libraryFlags,
                    uint8_t charSet);
// The program's start-up call: the library settings of its skin folder
// (the program folder's "bitmaps/"), flags 12, character set 1.
bool InstallGUILibrary();
bool SetUseJoystick(bool use);
bool GetUseJoystick();
uint32_t GetLibraryFlags();
uint8_t GetDefaultCharSet();
void SetKnobMode(int mode);  // SetKnobMouseRotate
int GetKnobMode();

// Dialog fonts.
int SetDialogFontMode(int mode);
int GetDialogFontMode();
void SetDialogFont(const char* face, int pointSize);
const std::string& GetDialogFontFace();
int GetDialogFontSize();
// 2 for Chinese, Japanese and Korean locales (the process locale), else 1.
int GetSystemLanguageClass();
// A copy of the template with the dialog font, when the substitution mode
// asks for it; the dialog-init data stays null (our templates have none).
// FALSE without a template or when the mode says no.
bool SubstituteDialogFont(const char*& templateName, const plat::DialogTemplate* source,
                          plat::DialogTemplate* memTemplate, void*& dlgInit);
bool RelayoutDialog(plat::HWND dialog);
bool IsFontUsable(const char* face);
// The maker's interface font, which this system does not have.
bool IsOrvantaFont(const char* face);

// Value readers over a reader (a missing reader or key gives the default).
bool ReadRectValue(CQVIniFileReader* reader, const char* section, const char* key, plat::Rect* out,
                   const plat::Rect* def);
bool ReadPointValue(CQVIniFileReader* reader, const char* section, const char* key,
                    plat::Point* out, const plat::Point* def);
plat::ColorRef ReadColorValue(CQVIniFileReader* reader, const char* section, const char* key,
                              plat::ColorRef def);
int ReadIntValue(CQVIniFileReader* reader, const char* section, const char* key, int def);
uint32_t ReadFlagsValue(CQVIniFileReader* reader, const char* section, const char* key,
                        uint32_t def);
uint32_t ReadOptionsValue(CQVIniFileReader* reader, const char* section, const char* keyOptions,
                          const char* keyAdd, const char* keyRemove, uint32_t def);

// A region point: x, y and the offsets used from the right and bottom edges
// when x or y is negative.
struct CQVRegionPoint {
  int x = 0, y = 0, right = 0, bottom = 0;
  friend bool operator==(const CQVRegionPoint&, const CQVRegionPoint&) = default;
};

void ParseRect(const char* text, int out[4]);
void ParseColor(const char* text, plat::ColorRef* out);
uint32_t ParseFlags(const char* text, uint32_t def);
int ParseRegionPoints(const char* text, std::vector<CQVRegionPoint>* list);
int ResolveRegionPoints(std::vector<plat::Point>* holder, const std::vector<CQVRegionPoint>& list,
                        const plat::Rect& rect);
bool ExtractField(const char* text, char* out, int outSize, const char* separator, int index);
bool ExtractIntField(const char* text, int* out, const char* separator, int index);
void LongestToken(std::string& out, const char* text, const char* delimiters);
int64_t RoundToInt(double x);
bool IsRectInsideImage(const CQV_DIBBase* image, plat::Rect* rect);
// ValidateSourceRect: an inverted rectangle is normalised.
bool ValidateImageRect(plat::Rect* out, const CQV_DIBBase* image, const plat::Rect* part);

// Window helpers.
int FindFreeDlgCtrlId(plat::HWND dialog);
// ExcludeContainedSiblings
bool ExcludeSiblingsClip(plat::HDC dc, plat::HWND window);
bool IsControlEnabled(plat::HWND window);
// ShowControlWindow
bool ShowControl(plat::HWND window, int showCommand);
bool ShowDlgItem(plat::HWND dialog, int id, int showCommand);
// The ids end with 0.
bool ShowDlgItems(plat::HWND dialog, int showCommand, const int* ids);
bool SetFocusIf(plat::HWND window, bool condition);
bool SetFocusDlgItem(plat::HWND dialog, int id, bool condition);
int GetWindowTextChecked(plat::HWND window, std::string* out);
bool SetWindowTextChecked(plat::HWND window, const char* text);
bool ScreenToParentClient(plat::HWND window, plat::Rect* rect);
bool AdjustRectForWindow(plat::HWND window, plat::Rect* rect);
// AlignWindowEdges (AlignWindowEdgesEx with the extra flags: SetWindowPos
// flags added to the move).
bool AlignToWindow(plat::HWND window, plat::HWND reference, uint32_t referenceEdges,
                   uint32_t ownEdges, bool resize, const plat::Point* offset,
                   unsigned extraFlags = 0);
bool CreateRegionFromImage(plat::Region* region, const CQV_DIBBase* image, const plat::Rect* rect,
                           plat::ColorRef key, plat::ColorRef tolerance, bool rows);
bool CreateRegionFromDC(plat::Region* region, plat::HDC dc, const plat::Rect* rect,
                        plat::ColorRef key, plat::ColorRef tolerance, bool rows);
// A window shape from a picture drawn with its settings at the
// destination's size: with borders all 0 the whole picture is scanned,
// otherwise the inner rectangle is taken whole and only the four border
// strips are scanned. The region is in the destination's coordinates.
bool CreateWindowRegion(plat::Region* region, const plat::Rect* destination,
                        const plat::Rect* borders, const CQV_DIBBase* image,
                        const tagsRIRIDGenericOptions& settings, plat::ColorRef key,
                        plat::ColorRef tolerance);
// ORs rectangles into a region (the run lists of the two calls above).
plat::Region UnionOfRects(const std::vector<plat::Rect>& rects);
