#include "app/MainFrame.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "app/CorStatusBar.h"
#include "app/SplashWnd.h"
#include "app/WindowPlacement.h"
#include "controls/Dib.h"
#include "DSP/RangeCommandHooks.h"
#include "controls/ProgramResources.h"
#include "engine/ASIO/AsioHost.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UsageStatistics.h"
#include "platform/base/File.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCatalogue.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Screen.h"

std::atomic<uint32_t> ShellState{0};
std::atomic<uint32_t> ShellMode{0};
plat::HBRUSH FaceBrush = nullptr, PanelBrush = nullptr, WindowBrush = nullptr, GreyBrush = nullptr;

namespace {

std::atomic<CMainFrame*> g_mainFrame{nullptr};
std::atomic<plat::HWND> g_mainFrameHwnd{nullptr};

bool defaultPlaybackRunning() {
  const auto& hooks = sampleStoreHooks();
  return hooks.isPlaying && hooks.isPlaying();
}
void defaultStopPlayback(unsigned flags) {
  if (const auto& hooks = sampleStoreHooks(); hooks.stopPlayback)
    hooks.stopPlayback(static_cast<int>(flags));
}
bool defaultCloseAllProjects(int keep) { return CloseAllProjects(keep) != 0; }
// No manager window is open before the manager windows land: the count
// of open ones is 0.
void defaultSaveAndCloseManagerWindows() {
  WriteIniIntToFile("ManagerConfig", "Count", 0, nullptr);
}

void deleteBrush(plat::HBRUSH& brush) {
  if (brush) plat::DeleteObject(brush);
  brush = nullptr;
}

}  // namespace

MainFrameServices& mainFrameServices() {
  static MainFrameServices services = [] {
    MainFrameServices s;
    s.playbackRunning = &defaultPlaybackRunning;
    s.stopPlayback = &defaultStopPlayback;
    s.closeAllProjects = &defaultCloseAllProjects;
    s.writeUsageStatistics = &WriteUsageStatistics;
    s.saveAndCloseManagerWindows = &defaultSaveAndCloseManagerWindows;
    s.releaseEngine = [] { CloseAsio(0); };
    return s;
  }();
  return services;
}

// ---------------------------------------------------------------------------
// Palette and velocity colours.

plat::Palette& SharedPalette() {
  static plat::Palette palette;
  return palette;
}

void FillPaletteRamp(plat::PaletteEntry* entries, int first, plat::ColorRef from,
                     plat::ColorRef to) {
  auto channel = [](plat::ColorRef c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  const int steps[3] = {(channel(to, 0) - channel(from, 0)) / 16,
                        (channel(to, 8) - channel(from, 8)) / 16,
                        (channel(to, 16) - channel(from, 16)) / 16};
  for (int k = 0; k < 16; ++k) {
    plat::PaletteEntry& e = entries[first + k];
    e.peRed = static_cast<uint8_t>(channel(from, 0) + k * steps[0]);
    e.peGreen = static_cast<uint8_t>(channel(from, 8) + k * steps[1]);
    e.peBlue = static_cast<uint8_t>(channel(from, 16) + k * steps[2]);
    e.peFlags = 0;
  }
}

void BuildSharedPalette() {
  static constexpr uint8_t kStatic[20][3] = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  // Entries 164 to 255 stay black.
  plat::PaletteEntry entries[256] = {};
  for (int i = 0; i < 20; ++i) entries[i] = {kStatic[i][0], kStatic[i][1], kStatic[i][2], 0};
  auto set = [&](int index, int r, int g, int b) {
    entries[index] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0};
  };
  for (int i = 0; i < 16; ++i) {
    set(20 + i, 255 - 16 * i, 8 * i, 8 * i);
    set(36 + i, 8 * i, 8 * i, 255 - 16 * i);
    set(52 + i, 128 - 6 * i, 8 * i, 128 - 6 * i);
    set(68 + i, 8 * i, 128 - 6 * i, 128 - 6 * i);
  }
  FillPaletteRamp(entries, 84, 0x808080, 0xC8C8C8);
  FillPaletteRamp(entries, 100, 0x808080, 0x000000);
  FillPaletteRamp(entries, 116, 0x422931, 0xC6A5AD);
  FillPaletteRamp(entries, 132, 0x392118, 0xEFA573);
  FillPaletteRamp(entries, 148, 0x182994, 0x4A8CF7);
  plat::Palette& palette = SharedPalette();
  palette.deleteObject();
  palette.createPalette(plat::kPaletteVersion, entries, 256);
}

void ReadVelocityColorMap(VelocityColorMap& map, CDIB* image) {
  const plat::BitmapInfo* info = image ? image->GetHeader() : nullptr;
  if (info && image->GetBits() && image->GetWidth() >= 128 && info->bmiHeader.biBitCount == 24 &&
      image->GetBitsSize() >= 128 * 3) {
    const uint8_t* p = image->GetBits();
    for (int v = 0; v < 128; ++v, p += 3)
      map[static_cast<size_t>(v)] = static_cast<plat::ColorRef>(p[2] | (p[1] << 8) | (p[0] << 16));
    return;
  }
  for (int v = 0; v <= 128; ++v)
    map[static_cast<size_t>(v)] = static_cast<plat::ColorRef>(((2 * v) % 256) | ((255 - v) << 16));
}

// ---------------------------------------------------------------------------
// Access helpers.

CMainFrame* GetMainFrame() { return g_mainFrame.load(); }

plat::HWND GetMainFrameHwnd() { return g_mainFrameHwnd.load(); }

plat::HWND GetMainFrameMDIClient() {
  CMainFrame* f = GetMainFrame();
  return f ? f->mdiClient() : nullptr;
}

plat::LRESULT PostMainFrameMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  plat::HWND hwnd = GetMainFrameHwnd();
  if (!hwnd) return 0;
  // While the frame closes nothing is posted; the sender carries on.
  if (ShellState.load() & kShellStateClosing) return 1;
  return plat::PostMessage(hwnd, msg, wParam, lParam) ? 1 : 0;
}

void SendMainFrameMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (plat::HWND hwnd = GetMainFrameHwnd(); hwnd && plat::IsWindow(hwnd))
    plat::SendMessage(hwnd, msg, wParam, lParam);
}

namespace {
std::mutex g_pendingMutex;
std::string g_pendingMessage;
}  // namespace

void SetPendingMainFrameMessage(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  g_pendingMessage = text;
}

std::string PendingMainFrameMessage() {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  return g_pendingMessage;
}

ProjektInfo* MainFrameGetMixerProject() { return GetMixerProject(); }

ToolbarSet* GetToolbarSet(CMainFrame* frame) { return frame ? &frame->toolbarSet() : nullptr; }

void LockMainFrameUpdate(CMainFrame* frame) {
  if (frame && frame->hwnd()) plat::LockWindowUpdate(frame->hwnd());
}

void UnlockWindowUpdate() { plat::LockWindowUpdate(nullptr); }

void RepaintMarkedProjects() {
  const MainFrameServices& s = mainFrameServices();
  if (!GetMainFrame() || !SysBase || !s.projectDisplayFlags) return;
  for (ListHead* list : {&SysBase->sb_PLProjekts, &SysBase->sb_Projekts})
    for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
      auto* project = reinterpret_cast<ProjektInfo*>(n);
      uint32_t* flags = s.projectDisplayFlags(project);
      if (!flags || !(*flags & kDisplayRepaintTracks)) continue;
      if (auto paint = rangeCommandHooks().paintProjectTracks) paint(project);
      *flags &= ~kDisplayRepaintTracks;
    }
}

void CenterWindowOnDesktop(plat::HWND window) {
  if (!window || !plat::IsWindow(window)) return;
  // The screen the desktop shows (the layer's virtual screen without one).
  const plat::Rect desk = plat::screenWorkArea();
  plat::Rect r;
  plat::GetWindowRect(window, &r);
  const int x = desk.left + (desk.width() - r.width()) / 2;
  const int y = desk.top + (desk.height() - r.height()) / 2;
  plat::SetWindowPos(window, nullptr, x, y, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
}

int LoadDibFile(CMainFrame* frame, const char* path, std::unique_ptr<CDIB>* image,
                std::unique_ptr<CDIBPal>* palette, bool inBitmapsFolder) {
  if (!image) {
    if (!frame) return 0;
    image = &frame->defaultImage();
    if (!palette) palette = &frame->defaultPalette();
  }
  *image = std::make_unique<CDIB>();
  if (palette) *palette = std::make_unique<CDIBPal>();
  if (!path) return 0;
  std::string name = path;
  if (inBitmapsFolder) {
    if (name.size() >= 8) {
      std::string head = name.substr(0, 8);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (head == "bitmaps\\" || head == "bitmaps/") name = name.substr(8);
    }
    name = GetPathByIdStatic(118) + plat::fromWindowsPath(name);
  } else {
    name = plat::fromWindowsPath(name);
  }
  // The skin's files are named without regard to case.
  std::filesystem::path file = name;
  if (auto found = plat::findCaseInsensitive(file.parent_path(), file.filename().string()))
    file = *found;
  plat::File f;
  if (!f.open(file, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return 0;
  if (!(*image)->ReadFromFile(&f)) return 0;
  if (palette && !(*palette)->CreateFromDIB(image->get())) palette->reset();
  return 1;
}

std::unique_ptr<CDIB> LoadDibResource(CMainFrame*, plat::UINT id) {
  auto dib = std::make_unique<CDIB>();
  if (!dib->LoadFromResourceId(id)) return nullptr;
  return dib;
}

void DockControlBarNextTo(CMainFrame* frame, plat::ControlBar* bar, plat::ControlBar* neighbour) {
  if (!frame || !bar || !neighbour || !neighbour->hwnd()) return;
  frame->recalcLayout(true);
  plat::Rect r;
  plat::GetWindowRect(neighbour->hwnd(), &r);
  r.left += 1;
  r.right += 1;
  // The kit keeps the bar's creation style while it is docked elsewhere,
  // so a docked neighbour's side is its dock bar.
  plat::UINT side = 0;
  const plat::DWORD style = neighbour->barStyle();
  if (plat::DockBar* db = neighbour->dockBar(); db && !neighbour->isFloating() && !db->floating())
    side = db->barId();
  else if (style & plat::CBRS_ALIGN_TOP)
    side = plat::AFX_IDW_DOCKBAR_TOP;
  else if (style & plat::CBRS_ALIGN_BOTTOM)
    side = plat::AFX_IDW_DOCKBAR_BOTTOM;
  else if (style & plat::CBRS_ALIGN_LEFT)
    side = plat::AFX_IDW_DOCKBAR_LEFT;
  else if (style & plat::CBRS_ALIGN_RIGHT)
    side = plat::AFX_IDW_DOCKBAR_RIGHT;
  frame->dockControlBar(bar, side, &r);
}

bool LoadLanguageMenu() {
  if (!plat::languageCatalogueLoaded()) return false;
  const auto file = plat::resourcePath("texts/en.menu");
  if (!file) {
    plat::log(plat::LogLevel::Warning, "the English menu is missing, the German one stays");
    return false;
  }
  std::ifstream in(*file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return plat::loadMenuResourceText(text.str(), file->string()) > 0;
}

// ---------------------------------------------------------------------------
// The frame.

CMainFrame::CMainFrame() {
  // The document's transport docking commands (CCor4Doc::
  // OnDisableTransportDocking / OnEnableTransportDocking): the frame takes
  // them until the document's command map lands.
  addCommand(ID_DISABLE_TRANSPORT_DOCKING, [] { SetTransportDocking(0); });
  addCommand(ID_ENABLE_TRANSPORT_DOCKING, [] { SetTransportDocking(1); });
}

CMainFrame::~CMainFrame() {
  if (defaultImage_) defaultImage_.reset();
  if (blackPen_) plat::DeleteObject(blackPen_);
  blackPen_ = nullptr;
  deleteBrush(FaceBrush);
  deleteBrush(PanelBrush);
  deleteBrush(WindowBrush);
  deleteBrush(GreyBrush);
  images_.clear();
  vipMapImage_.reset();
  selMapImage_.reset();
  // The window goes before the members it shows.
  if (hwnd()) plat::DestroyWindow(hwnd());
  if (g_mainFrame.load() == this) {
    g_mainFrame = nullptr;
    g_mainFrameHwnd = nullptr;
  }
}

CDIB* CMainFrame::image(plat::UINT id) const {
  auto it = images_.find(id);
  return it == images_.end() ? nullptr : it->second.get();
}

plat::HBITMAP CMainFrame::bitmap(plat::UINT id) const {
  auto it = bitmaps_.find(id);
  return it == bitmaps_.end() ? nullptr : it->second.get();
}

plat::HICON CMainFrame::icon(plat::UINT id) const {
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

bool CMainFrame::loadFrame(plat::UINT resourceId, plat::DWORD style, plat::HWND parent,
                           const plat::Rect* rect) {
  // 1. The global pointer first: the creation steps reach the frame by it.
  g_mainFrame = this;
  InstallMainFrameDockingServices();
  if (const auto& services = mainFrameServices(); services.addToolCommands && !toolCommandsAdded_) {
    services.addToolCommands(this);
    toolCommandsAdded_ = true;
  }
  // 2. The title (text 179) is the frame's title and window text.
  title_ = LoadTextById(179, "corvadyne");
  // The menu bar in the language of the texts: the English menu replaces
  // the built-in German one.
  LoadLanguageMenu();
  // 3. and 4. The window (the splash window shows on its WM_CREATE), then
  // the MDI client.
  if (!MdiFrameWindow::loadFrame(resourceId, style, parent, rect) || !mdiClient()) {
    plat::log(plat::LogLevel::Error, "the main frame cannot be made");
    g_mainFrame = nullptr;
    return false;
  }
  g_mainFrameHwnd = hwnd();
  setTitle(LoadTextById(179, "corvadyne"));
  if (OnCreate() != 0) {
    plat::DestroyWindow(hwnd());
    g_mainFrame = nullptr;
    g_mainFrameHwnd = nullptr;
    return false;
  }
  return true;
}

bool CMainFrame::loadBitmaps(const plat::UINT* ids, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<CDIB> dib = LoadDibResource(this, ids[i]);
    if (!dib) {
      plat::log(plat::LogLevel::Error, "bitmap %u of the program is missing", ids[i]);
      return false;
    }
    auto bmp = plat::Bitmap::createCompatible(dib->GetWidth(), dib->GetHeight());
    if (!bmp) return false;
    plat::SetDIBits(nullptr, bmp.get(), 0, static_cast<unsigned>(dib->GetHeight()), dib->GetBits(),
                    dib->GetHeader(), plat::DIB_RGB_COLORS);
    bitmaps_[ids[i]] = std::move(bmp);
  }
  return true;
}

bool CMainFrame::loadImages(const plat::UINT* ids, size_t count, bool required) {
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<CDIB> dib = LoadDibResource(this, ids[i]);
    if (!dib && required) {
      plat::log(plat::LogLevel::Error, "image %u of the program is missing", ids[i]);
      return false;
    }
    images_[ids[i]] = std::move(dib);
  }
  return true;
}

bool CMainFrame::createBars() {
  using namespace plat;
  // The status bar: a stretching message pane and two fixed panes.
  if (!status_.create(this, CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return false;
  statusMade_ = true;
  if (!status_.setIndicators({0, kStatusIndicator, kStatusIndicator})) return false;
  UINT id = 0, style = 0;
  int width = 0;
  status_.getPaneInfo(0, &id, &style, &width);
  status_.setPaneInfo(0, id, SBPS_STRETCH, width);
  for (int i = 0; i < 3; ++i) status_.setPaneText(i, "", false);
  status_.getPaneInfo(1, &id, &style, &width);
  const int paneWidth = width + kStatusPaneExtra;
  for (int i = 1; i <= 2; ++i) {
    status_.getPaneInfo(i, &id, &style, &width);
    status_.setPaneInfo(i, id, style, paneWidth);
  }
  // The tool bars.
  toolbars_.Init();
  enableDocking(CBRS_ALIGN_ANY);
  if (toolbars_.CreateBars(this) == -1) return false;
  auto tb = [this](int i) { return toolbars_.GetBar(i); };
  dockControlBar(tb(0), AFX_IDW_DOCKBAR_TOP);
  if (toolbars_.sideBySide())
    DockControlBarNextTo(this, tb(7), tb(0));
  else
    dockControlBar(tb(7), AFX_IDW_DOCKBAR_TOP);
  dockControlBar(tb(3), AFX_IDW_DOCKBAR_TOP);
  dockControlBar(tb(1), AFX_IDW_DOCKBAR_BOTTOM);
  if (toolbars_.sideBySide())
    DockControlBarNextTo(this, tb(8), tb(1));
  else
    dockControlBar(tb(8), AFX_IDW_DOCKBAR_BOTTOM);
  // The bars without a layout of their own yet stay hidden at the top, so a
  // stored dock state can place them.
  for (int i : {4, 5, 6, 9}) {
    ShowWindow(tb(i)->hwnd(), SW_HIDE);
    dockControlBar(tb(i), AFX_IDW_DOCKBAR_TOP);
  }
  // The workspace toolbar and the two button bars at the bottom.
  if (!workspaceBar_.create(this)) return false;
  workspaceBar_.enableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
  dockControlBar(&workspaceBar_, AFX_IDW_DOCKBAR_BOTTOM);
  if (!buttonBar1_.create(this, 40509) || !buttonBar2_.create(this, 40510)) return false;
  buttonBar1_.enableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
  buttonBar2_.enableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
  DockControlBarNextTo(this, &buttonBar1_, &workspaceBar_);
  DockControlBarNextTo(this, &buttonBar2_, &buttonBar1_);
  dockControlBar(tb(2), AFX_IDW_DOCKBAR_BOTTOM);
  barsMade_ = true;
  // The dock state of the active workspace.
  LoadToolbarLayout(0, nullptr, ToolbarSet::kDockState);
  recalcLayout();
  return true;
}

void CMainFrame::LoadToolbarLayout(int workspace, const char* section, unsigned flags) {
  if (barsMade_) toolbars_.LoadLayout(this, workspace, section, flags);
}

void CMainFrame::SaveToolbarLayout(int workspace, const char* section, unsigned flags) {
  if (barsMade_) toolbars_.SaveLayout(this, workspace, section, flags);
}

int CMainFrame::OnCreate() {
  using namespace plat;
  // 5. The shared brushes.
  FaceBrush = CreateSolidBrush(kFaceColour);
  PanelBrush = CreateSolidBrush(kPanelColour);
  WindowBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  GreyBrush = CreateSolidBrush(kGreyColour);
  // 6. The GUI library with its style file; its answer does not matter.
  InstallGUILibrary();
  // 7. The bars, when the new toolbar style is on.
  if (static_cast<uint32_t>(MainSettings.Flags2) & 0x8) {
    if (!createBars()) {
      log(LogLevel::Error, "the main frame's bars cannot be made");
      return -1;
    }
  }
  // 8. The floating-point exceptions are masked by default here; SSE
  // flushes to zero.
  SetSseControlWord();
  // 11. The pen and the resource bitmaps.
  blackPen_ = CreatePen(PS_SOLID, 2, 0);
  if (!loadBitmaps(kFrameBitmaps.data(), kFrameBitmaps.size())) return -1;
  // 12. The required images.
  if (!loadImages(kRequiredImages.data(), kRequiredImages.size(), true)) return -1;
  // 13. The velocity colour maps (never fails: a missing map is computed).
  LoadDibFile(this, "Bitmaps\\velo_vip_map.bmp", &vipMapImage_, nullptr, true);
  ReadVelocityColorMap(vipMap_, vipMapImage_.get());
  LoadDibFile(this, "Bitmaps\\vel_sel_map.bmp", &selMapImage_, nullptr, true);
  ReadVelocityColorMap(selMap_, selMapImage_.get());
  // 14. The last required images and bitmaps.
  if (!loadImages(kLateRequiredImages.data(), kLateRequiredImages.size(), true)) return -1;
  if (!loadBitmaps(kFrameLateBitmaps.data(), kFrameLateBitmaps.size())) return -1;
  // 15. Icons and optional images, unchecked.
  for (UINT id : kFrameIcons) icons_[id] = LoadSharedIconResource(id);
  loadImages(kOptionalImages.data(), kOptionalImages.size(), false);
  // 16.
  BuildSharedPalette();
  // 17. The heartbeat; the frame is ready for the splash window.
  SetTimer(hwnd(), kHeartbeatTimer, kHeartbeatMs);
  CSplashWnd::Hide(CSplashWnd::kFrameReady);
  // 18. to 20. (help assistant, tooltip window, news feed) come with their
  // windows. 21. The news feed's one-shot timer.
  SetTimer(hwnd(), kNewsFeedTimer, kNewsFeedDelayMs);
  return 0;
}

plat::LRESULT CMainFrame::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  using namespace plat;
  if (const auto& s = mainFrameServices(); s.toolMessage) {
    LRESULT result = 0;
    if (s.toolMessage(this, msg, wParam, lParam, &result)) return result;
  }
  switch (msg) {
    case WM_CREATE: {
      const LRESULT r = MdiFrameWindow::windowProc(msg, wParam, lParam);
      if (r == -1) return -1;
      // 3. The splash window, owned by the frame.
      CSplashWnd::ShowSplashScreen(hwnd());
      return r;
    }
    case WM_MAINFRAME_STATUSTEXT: {
      // A copy made by PostMainFrameStatusText is freed here; the engine's
      // threads post buffers of their own, which stay theirs.
      const char* text = reinterpret_cast<const char*>(lParam);
      SetStatusBarText(this, text, static_cast<int>(LOWORD(wParam)),
                       static_cast<uint32_t>(wParam));
      if (TakePostedStatusText(text)) delete[] text;
      return 0;
    }
    case WM_MAINFRAME_MESSAGEBOX:
      // lParam 0: the pending text in a box (none when it is empty). The
      // text is taken before the box shows, so a second request handled by
      // the box's own loop does not show it twice. The record-error count
      // of lParam 1 comes with the record input's devices.
      if (lParam == 0) {
        const std::string text = PendingMainFrameMessage();
        SetPendingMainFrameMessage("");
        if (!text.empty()) {
          ShellMode |= kShellModeMessageBox;
          MessageBox(hwnd(), text, LoadTextById(179, "corvadyne"), static_cast<UINT>(wParam));
          ShellMode &= ~kShellModeMessageBox;
        }
      }
      return 0;
    case WM_MAINFRAME_PROGRESS:
      // A worker's progress record (ThreadProgress) and its request; the
      // record's count of posted requests goes down in every case.
      if (lParam)
        reinterpret_cast<ProgressReporter*>(lParam)->HandlePostedRequest(static_cast<int>(wParam));
      return 0;
    case WM_NCDESTROY:
      // The frame is gone: the driver goes with it, before the program's
      // exit saves the settings.
      if (const auto& s = mainFrameServices(); s.releaseEngine) s.releaseEngine();
      break;
    case WM_GETMINMAXINFO: {
      // Maximised, the frame fills the screen's work area.
      MdiFrameWindow::windowProc(msg, wParam, lParam);
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
      const Rect area = screenWorkArea();
      mmi->ptMaxPosition = {area.left, area.top};
      mmi->ptMaxSize = {area.width(), area.height()};
      return 0;
    }
    case WM_TIMER:
      OnTimer(static_cast<UINT>(wParam));
      if (wParam == kHeartbeatTimer) return 0;
      break;
    default:
      break;
  }
  return MdiFrameWindow::windowProc(msg, wParam, lParam);
}

void CMainFrame::onDropFiles(const std::vector<std::string>& paths, plat::Point point) {
  if (mainFrameServices().dropFiles) mainFrameServices().dropFiles(paths, point);
}

bool CMainFrame::onCmdMsg(plat::UINT id, int code, plat::CommandUi* ui) {
  if (const auto& s = mainFrameServices(); s.filterCommand && s.filterCommand(id, code, ui))
    return true;
  return MdiFrameWindow::onCmdMsg(id, code, ui);
}

void CMainFrame::recalcLayout(bool notify) {
  plat::Rect before;
  const bool client = hwnd() && mdiClient() && plat::GetWindowRect(mdiClient(), &before);
  if (!hwnd() || !plat::IsIconic(hwnd())) MdiFrameWindow::recalcLayout(notify);
  if (const auto& s = mainFrameServices(); client && s.afterLayout) s.afterLayout(this, before);
}

void CMainFrame::onClose() {
  MainFrameServices& s = mainFrameServices();
  // 1. From now on nothing is posted to the frame.
  ShellState |= kShellStateClosing;
  // 2. Playback and recording stop before any project closes.
  if (s.playbackRunning && s.playbackRunning() && s.stopPlayback) s.stopPlayback(0x11);
  // 3. and 4. The toolbar layout and the menu configuration, unless the
  // workspace changed since the layout was loaded.
  const std::string toolbarFile = ToolbarSettingsFile();
  if (toolbarWorkspace_ == ActiveWorkspaceId()) {
    SaveToolbarLayout(0, nullptr, 0);
    SaveMenuConfig(toolbarFile.c_str(), 0);
  }
  // 5. Every project offers to save.
  const bool noneLeft = !s.closeAllProjects || s.closeAllProjects(0);
  // 6. The main window placement, whatever the projects answered.
  SaveWindowPlacement(hwnd(), "Main", nullptr);
  // 7. to 12. The windows store their state.
  if (const auto& hooks = settingsHooks(); hooks.isTimeDisplayOpen) hooks.isTimeDisplayOpen(1);
  SaveWorkspaceSetup();
  if (s.saveDockingLayout) s.saveDockingLayout();
  if (s.rememberTransportConsolePlacement) s.rememberTransportConsolePlacement(0);
  if (s.storeVisuWindowSettings) s.storeVisuWindowSettings(1);
  if (s.saveAndCloseManagerWindows) s.saveAndCloseManagerWindows();
  if (noneLeft) {
    // 13.
    if (s.writeUsageStatistics) s.writeUsageStatistics();
    ShellMode |= kShellModeClosed;
    plat::DestroyWindow(hwnd());
    return;
  }
  ShellState &= ~kShellStateClosing;
}

// ---------------------------------------------------------------------------
// Docking tool windows

void InstallMainFrameDockingServices() {
  DockingServices& s = dockingServices();
  s.mainFrame = []() -> plat::FrameWindow* {
    CMainFrame* f = GetMainFrame();
    return f && f->hwnd() ? f : nullptr;
  };
  s.dockingManager = []() -> DockingManager* {
    CMainFrame* f = GetMainFrame();
    return f ? &f->dockingManager() : nullptr;
  };
  s.dockingWindows = []() -> DockingWindowList* {
    CMainFrame* f = GetMainFrame();
    return f ? &f->dockingWindows() : nullptr;
  };
  s.dockToolWindow = [](plat::HWND tool, plat::UINT id, int unused, int key, int cx,
                        int cy) -> CResizableDockingWindow* {
    CMainFrame* f = GetMainFrame();
    return f && f->hwnd() ? f->DockToolWindow(tool, id, unused, key, cx, cy) : nullptr;
  };
  s.activeWorkspaceId = &ActiveWorkspaceId;
}

CResizableDockingWindow* CMainFrame::DockToolWindow(plat::HWND tool, plat::UINT controlId, int,
                                                    int key, int cx, int cy) {
  using namespace plat;
  if (!hwnd() || !IsWindow(tool)) return nullptr;
  // 1. Bars that were hidden go, one at a time, the scan starting again.
  for (;;) {
    auto it = std::find_if(m_DockingWindows.begin(), m_DockingWindows.end(),
                           [](const auto& b) { return !b || !b->hwnd() || !b->isVisibleBar(); });
    if (it == m_DockingWindows.end()) break;
    std::unique_ptr<CResizableDockingWindow> bar = std::move(*it);
    m_DockingWindows.erase(it);
    if (!bar || !bar->hwnd()) continue;
    HWND mini = bar->isFloating() ? GetAncestorTopLevel(bar->hwnd()) : nullptr;
    if (DockBar* db = bar->dockBar(); db && !db->floating()) db->removeControlBar(bar.get());
    DestroyWindow(bar->hwnd());
    if (mini && IsWindow(mini))
      if (auto* m = dynamic_cast<MiniDockFrame*>(FrameWindow::fromHandle(mini));
          m && m->dockBar()->dockedCount() == 0)
        DestroyWindow(mini);
  }
  // 2. The tool window becomes a child window.
  ModifyStyle(tool, 0x00CF0000 | WS_POPUP, WS_CHILD);
  ModifyStyleEx(tool, WS_EX_TOOLWINDOW, 0);
  // 3. and 4. The bar, with a fixed client size when one is asked for.
  auto bar = std::make_unique<CResizableDockingWindow>();
  const std::string title = windowText(tool);
  if (cx > 0 && cy > 0) bar->SetFixedClientSize(1, cx, cy);
  if (!bar->Create(title.c_str(), this, controlId, key, 0x50C02800)) return nullptr;
  CResizableDockingWindow* b = bar.get();
  // 5. Its looks, sizing style, bar style and docking sides; the tool
  // window moves in at the client area's top left.
  ModifyStyle(b->hwnd(), WS_BORDER, WS_CLIPCHILDREN | 0x00010000);
  b->SetBackgroundBrush(CreateSolidBrush(0x00A59C95));
  b->scbStyle = SCBS_SIZECHILD;
  b->setBarStyle(b->barStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  b->enableDocking(CBRS_ALIGN_ANY);
  SetParent(tool, b->hwnd());
  if (cx > 0 && cy > 0)
    SetWindowPos(tool, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  else
    SetWindowPos(tool, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // 6. Its remembered place; a window never docked before has none.
  DockingEntry entry = DockingEntry::Prepared(static_cast<int>(controlId), key, -1);
  DockingEntry found = entry;
  m_DockingManager.FindEntry(found);
  if (found.ControlID != 0) entry = found;
  if (controlId == DOCKID_MANAGER) {
    b->SetMinimumSizes(400, 40, 150, 150, 400, 40);
    if (entry.SizeFloat.cx < 0 && entry.SizeFloat.cy < 0) entry.SizeFloat = {750, 300};
  }
  // 7. Docked there, or floating at its last floating position; its sizes.
  m_DockingManager.DockAtRememberedPlace(b, entry);
  if (entry.bFloating) floatControlBar(b, entry.LastFloatPos, CBRS_ALIGN_TOP);
  // An entry naming no dock bar (a window that closed outside a bar) docks
  // at the bottom, where a new entry would.
  if (!b->dockBar()) dockControlBar(b, AFX_IDW_DOCKBAR_BOTTOM);
  b->SetBarSizes(entry.SizeHorz.cx, entry.SizeHorz.cy, entry.SizeVert.cx, entry.SizeVert.cy,
                 entry.SizeFloat.cx, entry.SizeFloat.cy);
  // 8. Into the frame's list.
  if (m_DockingWindows.capacity() == m_DockingWindows.size())
    m_DockingWindows.reserve(std::max<size_t>(1, 2 * m_DockingWindows.size()));
  m_DockingWindows.push_back(std::move(bar));
  recalcLayout();
  b->onUpdateCmdUi(this, false);
  if (b->isFloating())
    if (auto* m =
            dynamic_cast<MiniDockFrame*>(FrameWindow::fromHandle(GetAncestorTopLevel(b->hwnd()))))
      m->recalcLayout();
  return b;
}
