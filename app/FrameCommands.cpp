#include "app/FrameCommands.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>

#include "app/AppCommands.h"
#include "app/Cor4Doc.h"
#include "app/HookTable.h"
#include "app/MainFrame.h"
#include "core/ProjectRecords.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/ShellHooks.h"
#include "core/FileNames.h"
#include "core/Texts.h"
#include "app/SoundFileLoading.h"
#include "project/ProjectOpenSave.h"
#include "core/Settings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCatalogue.h"
#include "platform/ui/frame/CommandTarget.h"
#include "platform/ui/frame/FrameDefs.h"
#include "platform/ui/frame/MdiWindows.h"
#include "platform/ui/frame/MenuBar.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Window.h"

namespace fs = std::filesystem;

int (*CountVipPluginsHook)() = nullptr;
int (*RegisterDroppedPluginDllHook)(const char* path) = nullptr;

namespace {

// Option bits of "Flags" and "Flags2".
constexpr uint32_t kFlagFollowPlay = 1u << 0, kFlagFollowCentredOff = 1u << 1,
                   kFlag16BitInternal = 1u << 6;
constexpr uint32_t kFlags2Output32 = 1u << 8, kFlags2Output16 = 1u << 9,
                   kFlags2VipToolTipsOff = 1u << 10;
constexpr uint32_t kFlags6Output16 = 1u << 31;

uint32_t& flags() { return reinterpret_cast<uint32_t&>(MainSettings.Flags); }
uint32_t& flags2() { return reinterpret_cast<uint32_t&>(MainSettings.Flags2); }

// The internal precision: 1 16-bit integer, 2 32-bit float (its stored form
// is "Flags" bit 6).
int internalPrecision() { return (flags() & kFlag16BitInternal) ? 1 : 2; }

void stopPlaybackWhenRunning() {
  const MainFrameServices& s = mainFrameServices();
  if (s.playbackRunning && s.playbackRunning() && s.stopPlayback) s.stopPlayback(17);
}

// The frame's placement store of the side-by-side arrangement.
struct PlacementStore {
  bool saved = false;
  std::map<plat::HWND, plat::WINDOWPLACEMENT> placements;
};
PlacementStore& placementStore() {
  static PlacementStore store;
  return store;
}

bool g_installed = false;

// The frame's menu bar made again from the menu resources now loaded.
void rebuildFrameMenu() {
  CMainFrame* frame = GetMainFrame();
  // A project window shows its own menu; the frame's bar is rebuilt while
  // none is active.
  if (!frame || !frame->hwnd() || frame->mdiGetActive()) return;
  plat::HMENU menu = plat::loadMenuResource(kMainFrameResource);
  if (!menu) return;
  // The bar made by the previous switch goes; the frame's own stays its.
  static plat::HMENU made = nullptr;
  static plat::HWND madeFor = nullptr;
  frame->mdiSetMenu(menu, nullptr);
  plat::DrawMenuBar(frame->hwnd());
  if (made && madeFor == frame->hwnd() && made != frame->defaultMenu()) plat::DestroyMenu(made);
  made = menu;
  madeFor = frame->hwnd();
}

bool loadGermanMenus() {
  plat::clearMenuResources();
  return plat::loadMenuResources(plat::programFolder() / "menus") > 0;
}

}  // namespace

int SwitchLanguageDll(int english) {
  // The extra language goes first.
  if (plat::languageCatalogueLoaded()) plat::unloadLanguageCatalogue();
  int result = 1;
  if (english) {
    const auto file = plat::resourcePath("texts/en.texts");
    if (!file || !plat::loadLanguageCatalogue(*file)) {
      MessageBoxText(kLanguageLoadError, 0);
      result = 0;
    }
  }
  loadGermanMenus();
  if (result && english) LoadLanguageMenu();
  rebuildFrameMenu();
  return result;
}

const char* GetDitherDescription(int kind) {
  static char text[64];
  const bool withSuffix = kind < -1;
  if (kind < 0) kind = MainSettings.DitherFlags;
  static const char* const names[] = {"",        "-----",   "Linear", "Triang.",
                                      "POW-R 1", "POW-R 2", "POW-R 3"};
  const char* name = kind >= 1 && kind <= 6 ? names[kind] : "";
  const char* suffix = "";
  if (internalPrecision() == 2) {
    if (withSuffix) {
      if (flags2() & kFlags2Output16)
        suffix = ",16 Bit in/out";
      else if (static_cast<uint32_t>(MainSettings.Flags6) & kFlags6Output16)
        suffix = ",16 Bit out";
    }
  } else if (*name) {
    name = "16 Bit internal";
  }
  if (!*name)
    text[0] = 0;
  else
    std::snprintf(text, sizeof text, " (%s%s)", name, suffix);
  return text;
}

std::string DitherMenuText(const std::string& current) {
  std::string text = current, shortcut;
  if (const size_t tab = text.rfind('\t'); tab != std::string::npos) {
    shortcut = text.substr(tab);
    text.erase(tab);
  }
  if (const size_t open = text.rfind(" ("); open != std::string::npos && open > 0) text.erase(open);
  return text + GetDitherDescription(-2) + shortcut;
}

void SetDitherMenuText(plat::CommandUi& ui) {
  std::string current = ui.text();
  if (ui.menu())
    current = plat::menuString(ui.menu(), static_cast<plat::UINT>(ui.index()), plat::MF_BYPOSITION);
  ui.setText(DitherMenuText(current));
}

bool ConfirmPrecisionChange() {
  const int plugins = CountVipPluginsHook ? CountVipPluginsHook() : 0;
  if (plugins <= 0) return true;
  return TwoReqId(376, 377, 378, nullptr, 0) == 1;
}

namespace {

bool isIgnoredExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".dbe" || ext == ".rtf" || ext == ".txt";
}

// A shared library by its header (ELF, type ET_DYN); reads 18 bytes only.
bool isSharedLibrary(const char* path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[18] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') return false;
  const unsigned type = h[5] == 2 ? (h[16] << 8 | h[17]) : (h[17] << 8 | h[16]);
  return type == 3;  // ET_DYN
}

bool opensAsProject(int kind) {
  switch (kind) {
    case 27:
    case 28:
    case 29:
    case 30:
    case 32:
    case 37:
    case 40:
    case 42:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 57:
    case 100:
    case 101:
    case 102:
    case 120:
    case 121:
    case 122:
    case 123:
    case 126:
      return true;
    default:
      return false;
  }
}

// The window under the point, and whether it is a virtual project's.
bool overVirtualProject(CMainFrame& frame, plat::Point client) {
  plat::Point screen = client;
  plat::ClientToScreen(frame.hwnd(), &screen);
  for (plat::HWND w = plat::WindowFromPoint(screen); w && w != frame.hwnd(); w = plat::GetParent(w))
    if (ProjektInfo* p = ProjectOfFrame(w)) return p->pi_Kind == kProjektKindVip;
  return false;
}

}  // namespace

void OnDropFiles(const std::vector<std::string>& paths, plat::Point point) {
  CMainFrame* frame = GetMainFrame();
  if (!frame || !frame->hwnd()) return;
  if (overVirtualProject(*frame, point)) return;
  // The synthesizers' editors take files first once the plug-in hosts
  // offer them (DropFileOnSynth).
  for (const std::string& path : paths) OpenDroppedFile(path.c_str(), 1);
}

ProjektInfo* OpenDroppedFile(const char* path, int fromUser) {
  if (!path || !*path || isIgnoredExtension(path)) return nullptr;
  // Identification only reads; a file that cannot be opened is kind 0.
  const int kind = CheckFile(path);
  if (opensAsProject(kind)) {
    ProjektInfo* project = OpenFileByType(path, 0x40000);
    if (project && fromUser) AddPathToRecentFileList(path);
    return project;
  }
  if (kind == 103) return nullptr;
  if (kind == 43 || kind == 104 || kind == 124) {
    plat::log(plat::LogLevel::Info, "dropped %s: its import is not available yet", path);
    return nullptr;
  }
  // Loading a library runs its code: only a shared library is offered, and
  // only when the user agrees.
  if (!isSharedLibrary(path)) {
    MessageBoxText(LoadTextById(21270, "Falsches Datei-Format!"), 0);
    return nullptr;
  }
  const std::string question =
      std::string("Die Datei \"") + fs::path(path).filename().string() +
      "\" ist eine Programmbibliothek. Als Plug-in laden und registrieren? Ihr Code wird dabei "
      "ausgeführt.";
  if (TwoReqText(question.c_str(), "Registrieren", "Abbrechen", nullptr, 0) != 1) return nullptr;
  if (RegisterDroppedPluginDllHook)
    RegisterDroppedPluginDllHook(path);
  else
    plat::log(plat::LogLevel::Info, "dropped %s: plug-in registration is not available yet", path);
  return nullptr;
}

void AddFrameCommands(CMainFrame& frame) {
  using plat::CommandUi;
  CMainFrame* f = &frame;
  auto disabled = [](CommandUi& ui) { ui.enable(false); };
  auto flip = [](uint32_t& word, uint32_t bit) { word ^= bit; };

  // Options.
  frame.addCommand(kCmdFollowPlay, [flip] { flip(flags(), kFlagFollowPlay); });
  frame.addUpdate(kCmdFollowPlay,
                  [](CommandUi& ui) { ui.setCheck((flags() & kFlagFollowPlay) ? 1 : 0); });
  frame.addCommand(kCmdFollowPlayCentred, [flip] { flip(flags(), kFlagFollowCentredOff); });
  frame.addUpdate(kCmdFollowPlayCentred,
                  [](CommandUi& ui) { ui.setCheck((flags() & kFlagFollowCentredOff) ? 0 : 1); });
  for (int precision : {2, 1}) {
    const unsigned id = precision == 2 ? kCmdPrecisionFloat : kCmdPrecision16;
    frame.addCommand(id, [precision] {
      stopPlaybackWhenRunning();
      if (!ConfirmPrecisionChange()) return;
      if (precision == 1)
        flags() |= kFlag16BitInternal;
      else
        flags() &= ~kFlag16BitInternal;
    });
    frame.addUpdate(
        id, [precision](CommandUi& ui) { ui.setCheck(internalPrecision() == precision ? 1 : 0); });
  }
  struct Output {
    unsigned id;
    uint32_t bits;
  };
  for (const Output o : {Output{kCmdOutput32, kFlags2Output32}, Output{kCmdOutput24, 0},
                         Output{kCmdOutput16, kFlags2Output16}}) {
    frame.addCommand(o.id, [o] {
      stopPlaybackWhenRunning();
      flags2() = (flags2() & ~(kFlags2Output32 | kFlags2Output16)) | o.bits;
    });
    frame.addUpdate(o.id, [o](CommandUi& ui) {
      const uint32_t now = flags2() & (kFlags2Output32 | kFlags2Output16);
      // 32 and 16 bit tick on their own bit; 24 bit when both are clear.
      ui.setCheck(o.bits ? ((now & o.bits) ? 1 : 0) : (now == 0 ? 1 : 0));
    });
  }
  frame.addCommand(kCmdVipToolTips, [flip] {
    flip(flags2(), kFlags2VipToolTipsOff);
    plat::log(plat::LogLevel::Info, "tooltips of virtual projects %s",
              (flags2() & kFlags2VipToolTipsOff) ? "off" : "on");
  });
  frame.addUpdate(kCmdVipToolTips,
                  [](CommandUi& ui) { ui.setCheck((flags2() & kFlags2VipToolTipsOff) ? 0 : 1); });

  // Windows: side by side keeps every project window's placement; restore
  // gives it back (only after a side-by-side arrangement).
  frame.addCommand(kCmdTileSideBySide, [f] {
    PlacementStore& store = placementStore();
    store.placements.clear();
    for (plat::HWND child : plat::mdiChildren(f->mdiClient())) {
      if (!ProjectOfFrame(child)) continue;
      plat::WINDOWPLACEMENT wp{};
      if (plat::GetWindowPlacement(child, &wp)) store.placements[child] = wp;
    }
    store.saved = true;
    f->mdiTile(plat::MDITILE_VERTICAL);
  });
  frame.addUpdate(kCmdTileSideBySide, [](CommandUi& ui) { ui.enable(true); });
  frame.addCommand(kCmdRestorePlacements, [] {
    PlacementStore& store = placementStore();
    if (!store.saved) return;
    for (const auto& [window, wp] : store.placements)
      if (plat::IsWindow(window)) plat::SetWindowPlacement(window, &wp);
  });
  frame.addUpdate(kCmdRestorePlacements, [](CommandUi& ui) { ui.enable(true); });

  // Help: the manual (path id 66) with the desktop's opener, as one
  // argument of a started program.
  frame.addCommand(kCmdOpenManual, [] {
    PumpWaitMessages(1);
    char path[kPathBytes] = "";
    if (GetPathById(66, path, sizeof path, nullptr, nullptr) <= 0) return;
    if (!shellHook().OpenDocument(path))
      plat::log(plat::LogLevel::Warning, "the manual %s could not be opened", path);
  });
  frame.addUpdate(kCmdOpenManual, [](CommandUi& ui) { ui.enable(true); });
  // The tutorial videos are found by the start dialog's subsystem.
  for (unsigned id : {33783u, 33784u, 39828u}) {
    frame.addCommand(id, [] {});
    frame.addUpdate(id, disabled);
  }

  // Commands whose dialogs or services come with other subsystems: the
  // start dialog (33232), the MIDI and metronome options (33521, 39820), the
  // shortcut editor (42260 to 42265), the extended record options (42407),
  // the DVD-Audio import (42025), the FTP download (33743).
  for (unsigned id : {33232u, 33521u, 39820u, 42260u, 42261u, 42262u, 42263u, 42264u, 42265u,
                      42407u, 42025u, 33743u}) {
    frame.addCommand(
        id, [id] { plat::log(plat::LogLevel::Info, "command %u: not available yet", id); });
    frame.addUpdate(id, disabled);
  }
}

void InstallFrameCommands() {
  SwitchLanguageDllHook = [](int language) { SwitchLanguageDll(language); };
  mainFrameServices().dropFiles = &OnDropFiles;
  if (CMainFrame* frame = GetMainFrame()) AddFrameCommands(*frame);
  g_installed = true;
  SetFrameCommandsProbe(&FrameCommandsInstalled);
}

bool FrameCommandsInstalled() { return g_installed && SwitchLanguageDllHook != nullptr; }
