#include "app/CorMDIChildWnd.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "app/Cor4Doc.h"
#include "app/MainFrame.h"
#include "app/MessageLoop.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "platform/base/Log.h"
#include "platform/base/Time.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/wnd/Menu.h"

namespace fs = std::filesystem;

int OpenSystemMenuKind = 0;
uint32_t LastMenuSelectTime = 0;
int (*StretchDialogVetoesClose)() = nullptr;

namespace {

constexpr plat::UINT kWorkspaceBitmap = 227;
fs::path g_skinFolder;
int g_chosenSkin[2] = {-1, -1};
plat::HMENU g_helpMenu = nullptr;

fs::path skinFolder() {
  if (!g_skinFolder.empty()) return g_skinFolder;
  return fs::path(GetPathByIdStatic(118));
}

// A real item: not the "menu closed" selection (flags 0xFFFF, no menu).
bool isRealMenuItem(plat::WPARAM wParam, plat::LPARAM lParam) {
  return !(plat::HIWORD(wParam) == 0xFFFF && lParam == 0);
}

}  // namespace

std::vector<std::string> SkinSetNames(int kind) {
  std::vector<std::string> names;
  if (kind != 0) return names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(skinFolder(), ec)) {
    std::error_code ec2;
    if (e.is_directory(ec2) && fs::exists(e.path() / "surface.ini", ec2))
      names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

int FillSkinSetCombo(plat::HWND, int index, int kind, int apply, plat::HMENU menu) {
  const std::vector<std::string> names = SkinSetNames(kind);
  if (apply) {
    if (index < 0 || index >= static_cast<int>(names.size()) || kind < 0 || kind > 1) {
      plat::log(plat::LogLevel::Warning, "skin set %d of kind %d does not exist", index, kind);
      return 0;
    }
    g_chosenSkin[kind] = index;
    // The mixer and toolbar skins reload with their windows; until those
    // land the choice is remembered for the run.
    plat::log(plat::LogLevel::Info, "skin set \"%s\" chosen",
              names[static_cast<size_t>(index)].c_str());
    return 1;
  }
  if (!menu) return static_cast<int>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const plat::UINT id = kSkinSetCommandFirst + static_cast<plat::UINT>(i);
    if (id > kSkinSetCommandLast) break;
    plat::UINT flags = plat::MF_STRING;
    if (g_chosenSkin[kind] == static_cast<int>(i)) flags |= plat::MF_CHECKED;
    plat::AppendMenu(menu, flags, id, names[i]);
  }
  return static_cast<int>(names.size());
}

int ChosenSkinSet(int kind) { return kind >= 0 && kind < 2 ? g_chosenSkin[kind] : -1; }
void SetSkinSetFolder(const fs::path& folder) {
  g_skinFolder = folder;
  g_chosenSkin[0] = g_chosenSkin[1] = -1;
}

bool ToolbarCommandFilter(plat::UINT) { return false; }
void MenuHelpHook(plat::HMENU menu) { g_helpMenu = menu; }
plat::HMENU MenuHelpMenu() { return g_helpMenu; }

// ---------------------------------------------------------------------------

// Stacked over the MDI child's own handling, which opens the system menu.
class CCorMDIChildWnd::SystemCommands : public plat::WindowBehavior {
 public:
  explicit SystemCommands(CCorMDIChildWnd* owner) : owner_(owner) {}
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
    if (msg == plat::WM_SYSCOMMAND) {
      bool handled = false;
      const plat::LRESULT r = owner_->onSystemCommand(wParam, lParam, &handled);
      if (handled) return r;
      const plat::UINT kind = static_cast<plat::UINT>(wParam & 0xFFF0);
      if (kind == plat::SC_KEYMENU || kind == plat::SC_MOUSEMENU) {
        const plat::LRESULT shown = defaultProc(msg, wParam, lParam);
        OpenSystemMenuKind = 0;
        return shown;
      }
    }
    return defaultProc(msg, wParam, lParam);
  }

 private:
  CCorMDIChildWnd* owner_;
};

namespace {
std::set<const void*>& liveFrames() {
  static std::set<const void*> frames;
  return frames;
}
}  // namespace

bool IsLiveProjectFrame(const void* frame) { return frame && liveFrames().count(frame) != 0; }

CCorMDIChildWnd::CCorMDIChildWnd() { liveFrames().insert(this); }

CCorMDIChildWnd::~CCorMDIChildWnd() {
  liveFrames().erase(this);
  if (systemCommands_ && systemCommands_->hwnd())
    plat::detachBehavior(systemCommands_->hwnd(), systemCommands_.get());
}

void CCorMDIChildWnd::InstallSystemCommandFilter() {
  if (!hwnd() || systemCommands_) return;
  systemCommands_ = std::make_unique<SystemCommands>(this);
  if (!plat::attachBehavior(hwnd(), systemCommands_.get())) systemCommands_.reset();
}

plat::LRESULT CCorMDIChildWnd::onSystemCommand(plat::WPARAM wParam, plat::LPARAM, bool* handled) {
  const plat::UINT command = static_cast<plat::UINT>(wParam);
  const plat::UINT kind = command & 0xFFF0;
  *handled = false;
  if (kind == plat::SC_CLOSE && StretchDialogVetoesClose && StretchDialogVetoesClose()) {
    *handled = true;
    return 0;
  }
  if (kind == plat::SC_KEYMENU || kind == plat::SC_MOUSEMENU) {
    // Rebuilt on every opening: the skin sets may have changed.
    plat::GetSystemMenu(hwnd(), true);
    plat::HMENU menu = plat::GetSystemMenu(hwnd(), false);
    plat::AppendMenu(menu, plat::MF_SEPARATOR, 0, "");
    FillSkinSetCombo(nullptr, 0, 0, 0, menu);
    OpenSystemMenuKind = kSkinMenuKind;
    return 0;
  }
  if (command >= kSkinSetCommandFirst && command <= kSkinSetCommandLast) {
    *handled = true;
    FillSkinSetCombo(nullptr, static_cast<int>(command - kSkinSetCommandFirst), 0, 1, nullptr);
    return 0;
  }
  return 0;
}

plat::LRESULT CCorMDIChildWnd::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                          plat::LPARAM lParam) {
  switch (msg) {
    case WM_PROJECT_WINDOW_READY:
      initialised_ = 1;
      return 0;
    case plat::WM_INITMENUPOPUP:
      // The system menu with its skin sets is ours: no command update
      // greys its entries.
      if (reinterpret_cast<plat::HMENU>(wParam) == plat::GetSystemMenu(hwnd(), false)) return 0;
      break;
    case plat::WM_MENUSELECT:
      if (isRealMenuItem(wParam, lParam)) {
        LastInputKind = kInputMenu;
        MenuHelpHook(reinterpret_cast<plat::HMENU>(lParam));
      }
      break;
    case plat::WM_COMMAND:
      if (lParam == 0 && plat::HIWORD(wParam) == 0 && ToolbarCommandFilter(plat::LOWORD(wParam)))
        return 0;
      break;
    case plat::WM_DESTROY:
      // The project no longer points at a window that is going.
      if (project_ && (IsVIPProject(project_) || IsProjectLoaded(project_)) &&
          project_->pi_Frame == this)
        project_->pi_Frame = nullptr;
      project_ = nullptr;
      break;
    default:
      break;
  }
  return plat::MdiChildWindow::windowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------

bool CMDIClientWnd::SubclassWindow(plat::HWND client) {
  return client && plat::IsWindow(client) && plat::attachBehavior(client, this);
}

plat::LRESULT CMDIClientWnd::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg == plat::WM_ERASEBKGND) {
    auto dc = reinterpret_cast<plat::HDC>(wParam);
    CMainFrame* frame = GetMainFrame();
    plat::HBITMAP tile = frame ? frame->bitmap(kWorkspaceBitmap) : nullptr;
    plat::BitmapDescription info{};
    if (dc && tile && plat::GetObject(tile, sizeof info, &info) && info.bmWidth > 0 &&
        info.bmHeight > 0) {
      plat::Rect r;
      plat::GetClientRect(hwnd(), &r);
      plat::HDC memory = plat::CreateCompatibleDC(dc);
      plat::HGDIOBJ old = plat::SelectObject(memory, tile);
      for (int y = 0; y < r.bottom; y += info.bmHeight)
        for (int x = 0; x < r.right; x += info.bmWidth)
          plat::BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, plat::SRCCOPY);
      plat::SelectObject(memory, old);
      plat::DeleteDC(memory);
      return 1;
    }
  } else if (msg == plat::WM_MENUSELECT && isRealMenuItem(wParam, lParam)) {
    LastInputKind = kInputMenu;
    LastMenuSelectTime = plat::tickCountMs();
  }
  return defaultProc(msg, wParam, lParam);
}
