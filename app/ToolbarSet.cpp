#include "app/ToolbarSet.h"

#include <algorithm>

#include "app/MainFrame.h"
#include "app/WindowPlacement.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "core/Texts.h"
#include "platform/base/Log.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

namespace {

int g_activeWorkspace = 0;

constexpr int kRowPad = 3, kButtonPad = 14, kButtonHeight = 22;

int textWidth(plat::HWND hwnd, const std::string& text) {
  plat::HDC dc = plat::GetDC(hwnd);
  if (!dc) return static_cast<int>(text.size()) * 7;
  dc->selectFont(plat::stockFont(plat::StockObject::DefaultGuiFont));
  plat::Size s{0, 0};
  plat::GetTextExtentPoint32(dc, text, &s);
  plat::ReleaseDC(hwnd, dc);
  return s.cx;
}

}  // namespace

int ActiveWorkspaceId() { return g_activeWorkspace; }
void SetActiveWorkspaceId(int id) { g_activeWorkspace = id; }

std::string WorkspaceSection(int workspace) { return "W" + std::to_string(workspace); }

std::string ToolbarSettingsFile() {
  std::string path;
  GetSettingsFilePath(path, 0x210006, 0x21, -1);
  return path;
}

void SaveMenuConfig(const char* file, int workspaceId) {
  const int id = workspaceId == 0 ? ActiveWorkspaceId() : workspaceId;
  const std::string section = id == 0 ? "MenuConfig" : "MenuConfig" + std::to_string(id);
  const char* target = file && *file ? file : nullptr;
  WriteIniIntToFile(section.c_str(), "MenuConfigEntries", 0, target);
}

void SaveWorkspaceSetup() {
  const std::string file = ToolbarSettingsFile();
  const char* target = file.empty() ? nullptr : file.c_str();
  const int active = ActiveWorkspaceId();
  WriteIniIntToFile("WorkspaceSetup", "LastVIPWorkspaceID", active, target);
  WriteIniIntToFile("WorkspaceSetup", "LastWaveWorkspaceID", active, target);
  WriteIniIntToFile("WorkspaceSetup", "ActiveWorkspaceID", active, target);
  WriteIniIntToFile("WorkspaceSetup", "Count", 1, target);
  const std::string section = "Workspace0";
  WriteIniStringToFile(section.c_str(), "Name", CWorkSpaceToolBar::buttonText(active).c_str(),
                       target);
  WriteIniIntToFile(section.c_str(), "WorkspaceID", active, target);
  WriteIniIntToFile(section.c_str(), "Flags", 0, target);
}

// ---------------------------------------------------------------------------

bool CButtonRowBar::createRow(plat::FrameWindow* frame, plat::UINT id,
                              const std::vector<Item>& items, const std::string& title) {
  using namespace plat;
  if (!createBar(frame, id, CBRS_BOTTOM | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY)) return false;
  SetWindowText(hwnd(), title);
  int x = kGripperWidth + kRowPad;
  for (const Item& item : items) {
    const int w = textWidth(hwnd(), item.text) + kButtonPad;
    HWND b = CreateWindowEx(0, "Button", item.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x,
                            kRowPad, w, kButtonHeight, hwnd(), static_cast<int>(item.id));
    if (!b) return false;
    SendMessage(b, WM_SETFONT, reinterpret_cast<WPARAM>(stockFont(StockObject::DefaultGuiFont)), 0);
    buttons_.push_back(b);
    x += w + 2;
  }
  size_ = {x + kRowPad, kButtonHeight + 2 * kRowPad};
  SetWindowPos(hwnd(), nullptr, 0, 0, size_.cx, size_.cy, SWP_NOMOVE | SWP_NOZORDER);
  return true;
}

plat::Size CButtonRowBar::calcFixedLayout(bool, bool) { return size_; }

plat::LRESULT CButtonRowBar::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // The buttons' clicks are the frame's commands.
  if (msg == plat::WM_COMMAND && lParam != 0 && dockSite()) {
    plat::SendMessage(dockSite()->hwnd(), plat::WM_COMMAND, plat::LOWORD(wParam), 0);
    return 0;
  }
  return ControlBar::windowProc(msg, wParam, lParam);
}

void CButtonRowBar::onDetached() {
  buttons_.clear();
  ControlBar::onDetached();
}

std::vector<CButtonRowBar::Item> CInternetDialogToolBar::templateButtons(
    plat::UINT dialogTemplate) {
  auto text = [](plat::UINT id, const char* fallback) {
    return std::string(LoadTextById(id, fallback));
  };
  if (dialogTemplate == kTemplateButtons)
    return {{6181, text(6181, "Visualisierung")}, {6180, text(6180, "Mixer")},
            {6178, text(6178, "Manager")},        {33599, text(33599, "MIDI-Editor")},
            {6185, text(6185, "Synth")},          {6186, text(6186, "Objekteditor")},
            {6187, text(6187, "Track Editor")},   {6188, text(6188, "Transport")},
            {6189, text(6189, "TZ-17")}};
  if (dialogTemplate == kTemplateOnline)
    return {
        {6122, text(6122, "Inhalte")}, {6123, text(6123, "Community")}, {6124, text(6124, "News")}};
  return {};
}

bool CInternetDialogToolBar::create(CMainFrame* frame, plat::UINT id) {
  const plat::UINT tmpl = id == 40509 ? kTemplateButtons : kTemplateOnline;
  const std::string title =
      id == 40509 ? LoadTextById(40509, "Schalterleiste") : LoadTextById(40510, "Online");
  return createRow(frame, id, templateButtons(tmpl), title);
}

bool CWorkSpaceToolBar::create(CMainFrame* frame) {
  const std::string title = LoadTextById(kTitleText, "Arbeitsbereich");
  return createRow(frame, kBarId, {{kWorkspaceButton, buttonText(ActiveWorkspaceId())}}, title);
}

std::string CWorkSpaceToolBar::buttonText(int id) {
  return std::string(LoadTextById(kTitleText, "Arbeitsbereich")) + " " + std::to_string(id);
}

void CWorkSpaceToolBar::setWorkspace(int id) {
  if (buttonCount() > 0) plat::SetWindowText(button(0), buttonText(id));
}

// ---------------------------------------------------------------------------

void ToolbarSet::Init() {
  // The bars' bitmaps and button layouts come with the toolbar
  // customisation; there is nothing to load yet.
  changed_ = false;
}

int ToolbarSet::CreateBars(CMainFrame* frame) {
  using namespace plat;
  static constexpr UINT kTitles[] = {608, 609, 610, 612};
  static constexpr const char* kFallback[] = {"Hauptleiste", "Werkzeugleiste", "Transportleiste",
                                              "Ansichtsleiste"};
  for (int i = 0; i < kBars; ++i) {
    ToolBar& bar = bars_[static_cast<size_t>(i)];
    // "MAINBAR": docked at the top or bottom, with a gripper and tips.
    if (!bar.create(frame, CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                    kBarIds[static_cast<size_t>(i)])) {
      log(LogLevel::Error, "tool bar %d cannot be made", i);
      return -1;
    }
    made_[static_cast<size_t>(i)] = true;
    const std::string title =
        i < 4 ? LoadTextById(kTitles[i], kFallback[i]) : "Toolbar " + std::to_string(i);
    SetWindowText(bar.hwnd(), title);
    bar.setButtons({});
    bar.enableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
  }
  ShowWindow(bars_[2].hwnd(), SW_HIDE);
  return 0;
}

plat::ToolBar* ToolbarSet::GetBar(int index) {
  if (index < 0 || index >= kBars || !made_[static_cast<size_t>(index)]) return nullptr;
  return &bars_[static_cast<size_t>(index)];
}

void ToolbarSet::LoadLayout(CMainFrame* frame, int workspace, const char* section, unsigned flags) {
  if (!frame) return;
  if (workspace == 0) workspace = ActiveWorkspaceId();
  const std::string name = section ? section : WorkspaceSection(workspace);
  frame->setToolbarWorkspace(workspace);
  if (!(flags & kDockState)) return;
  // The reads go to the main settings file while no toolbar file exists.
  std::string file;
  GetExistingSettingsFilePath(file, 0x210006, 0x21);
  plat::DockState state;
  LoadDockStateFromIni(state, name.c_str(), frame, file.c_str());
  if (state.bars.empty()) return;
  frame->setDockState(state);
  // A bar the stored state left out of every dock bar goes back to the top.
  for (int i = 0; i < kBars; ++i)
    if (plat::ToolBar* bar = GetBar(i);
        bar && (!bar->dockBar() || bar->dockBar()->findBar(bar) < 0))
      frame->dockControlBar(bar, plat::AFX_IDW_DOCKBAR_TOP);
}

void ToolbarSet::SaveLayout(CMainFrame* frame, int workspace, const char* section, unsigned flags) {
  if (!frame) return;
  if ((flags & kOnlyWhenChanged) && !changed_) return;
  if (workspace == 0) workspace = ActiveWorkspaceId();
  const std::string name = section ? section : WorkspaceSection(workspace);
  plat::DockState state;
  frame->getDockState(state);
  SaveDockStateToIni(state, name.c_str(), ToolbarSettingsFile().c_str());
  changed_ = false;
}

void ToolbarSet::destroy() {
  for (int i = 0; i < kBars; ++i)
    if (made_[static_cast<size_t>(i)] && bars_[static_cast<size_t>(i)].hwnd())
      plat::DestroyWindow(bars_[static_cast<size_t>(i)].hwnd());
  made_.fill(false);
}
