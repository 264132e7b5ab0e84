#include "app/FrameToolCommands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "app/CorMDIChildWnd.h"
#include "app/DocumentChecks.h"
#include "app/LogIn.h"
#include "app/MainFrame.h"
#include "app/MessageLoop.h"
#include "DSP/ui/VisuWindow.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"
#include "core/SettingsFiles.h"
#include "core/Texts.h"
#include "engine/PlayPosition.h"
#include "core/UsageStatistics.h"
#include "dialogs/Workspaces.h"
#include "manager/CManager.h"
#include "platform/base/Log.h"
#include "platform/base/Process.h"
#include "platform/base/Profile.h"
#include "platform/base/Time.h"
#include "platform/ui/frame/FrameDefs.h"
#include "platform/ui/frame/MenuBar.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Menu.h"
#include "platform/ui/wnd/Window.h"
#include "transport/TransportConsole.h"

uint32_t ViewOptionWord = 0;
uint32_t DisplayOptionWord = 0;
int LastCdMeterMedium = 0;
uint32_t CdMeterOptions = 0;
uint8_t DynamicMenuKind = 0;
int FrameMenuState = 0;
uint32_t FrameMenuSelectTime = 0;

using plat::UINT;

namespace {

constexpr uint32_t kWorkspaceVip = 8, kWorkspaceWave = 1, kWorkspaceFixed = 4;
constexpr int kFixedWorkspaceA = 11, kFixedWorkspaceB = 12;
constexpr uint32_t kShellModeRiffmootPending = 0x800000;
constexpr UINT kCmdStretchKeep[] = {1098, 57664};
constexpr UINT kShortcutKeyField = 449;

// ---------------------------------------------------------------------------
// The built handlers.

void toggleDspDisplay(UINT) { DisplayOptionWord ^= kDisplayDspPerformance; }

WorkspaceRecord* activeWorkspace() { return FindWorkspace(ActiveWorkspaceId()); }

// Toggles bit on the active workspace, but keeps it set while other is
// clear: a workspace applies to VIPs, to wave projects or to both.
void toggleWorkspaceBit(uint32_t bit, uint32_t other) {
  const int id = ActiveWorkspaceId();
  if (id == kFixedWorkspaceA || id == kFixedWorkspaceB) return;
  WorkspaceRecord* w = FindWorkspace(id);
  if (!w) {
    plat::log(plat::LogLevel::Warning, "workspace flags: no workspace %d", id);
    return;
  }
  w->flags ^= bit;
  if (!(w->flags & other)) w->flags |= bit;
}
void toggleVipWorkspace(UINT) { toggleWorkspaceBit(kWorkspaceVip, kWorkspaceWave); }
void toggleWaveWorkspace(UINT) { toggleWorkspaceBit(kWorkspaceWave, kWorkspaceVip); }

void toggleVideoWindow(UINT) {
  ViewOptionWord ^= kViewVideoHidden;
  if (ViewOptionWord & kViewVideoHidden)
    if (auto f = frameToolServices().videoWindow)
      if (plat::HWND video = f()) plat::ShowWindow(video, plat::SW_HIDE);
}

void toggleTrackEditor(UINT) {
  ViewOptionWord ^= kViewTrackEditorOff;
  // The mixer's inspector part and the project's redraw come with the
  // mixer window.
}

// 33900 double, 33897 own size, 33898 half, 33899 quarter: the client area
// of the video window gets that size.
bool videoTargetSize(UINT id, int* cx, int* cy) {
  const auto& s = frameToolServices();
  int w = 0, h = 0;
  if (!s.videoSize || !s.videoSize(&w, &h) || w <= 0) return false;
  switch (id) {
    case toolcmd::kVideoDouble: w *= 2, h *= 2; break;
    case toolcmd::kVideoHalf: w /= 2, h /= 2; break;
    case toolcmd::kVideoQuarter: w /= 4, h /= 4; break;
    default: break;
  }
  *cx = w;
  *cy = h;
  return true;
}
void resizeVideo(UINT id) {
  const auto& s = frameToolServices();
  plat::HWND video = s.videoWindow ? s.videoWindow() : nullptr;
  int cx = 0, cy = 0;
  if (!video || !videoTargetSize(id, &cx, &cy)) return;
  plat::Rect window, client;
  plat::GetWindowRect(video, &window);
  plat::GetClientRect(video, &client);
  cx += window.width() - client.width();
  cy += window.height() - client.height();
  plat::ShowWindow(video, plat::SW_SHOWNORMAL);
  plat::SetWindowPos(video, nullptr, 0, 0, cx, cy,
                     plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

// With windows open they close; otherwise they come back as the engine's
// slots say, or one default window. Remembering them for the next session,
// the engines' refresh and the settings on Ctrl come with the visualisation
// engines.
void toggleVisualisation(UINT) {
  if (!VisuWindows().empty())
    CloseVisuWindows();
  else
    ReopenVisuWindows(GetMainFrame(), 1, 1, 2);
}

void toggleManager(UINT) {
  if (!ManagerWindows().empty())
    SaveAndCloseManagerWindows();
  else
    OpenManagerWindows(-1);
}

void setCdMedium(UINT id) {
  const int kind = id == toolcmd::kCdMedium15   ? 15
                   : id == toolcmd::kCdMedium16 ? 16
                                                : static_cast<int>(id - toolcmd::kCdMediumFirst);
  int* medium = frameToolServices().projectMediumKind ? frameToolServices().projectMediumKind()
                                                      : nullptr;
  if (!medium) return;
  *medium = kind;
  LastCdMeterMedium = kind;
  RecordUsageEvent("CDMeter Medium changed.fct");
}
void setCdOption(UINT id) {
  if (id == toolcmd::kCdOptionOn)
    CdMeterOptions |= 1;
  else
    CdMeterOptions &= ~1u;
  RecordUsageEvent("CDMeter Medium changed.fct");
}

void dynamicMenuCommand(UINT id) {
  const int index = static_cast<int>(id - toolcmd::kDynamicFirst);
  const auto& s = frameToolServices();
  if (DynamicMenuKind == kMenuKindTutorials) {
    if (s.playTutorialVideo) s.playTutorialVideo(index);
  } else if (DynamicMenuKind == kMenuKindSkinSets) {
    if (s.chooseSkinSet) s.chooseSkinSet(index);
  }
}
void tutorialCommand(UINT id) {
  if (auto f = frameToolServices().playTutorialVideo)
    f(static_cast<int>(id - toolcmd::kTutorialFirst));
}

void screenSharing(UINT id) {
  // The screen sharing component is not part of this system: its interface
  // is never found.
  const bool host = id == toolcmd::kShareHost;
  RecordUsageEvent(host ? "PCVisit ScreenSharingServer not installed.fct"
                        : "PCVisit ScreenSharingClient not installed.fct");
  plat::MessageBox(GetMainFrameHwnd(),
                   host ? "PCVisit ScreenSharing server is not installed!"
                        : "PCVisit ScreenSharing client is not installed!",
                   LoadTextById(179, "corvadyne"), plat::MB_OK);
}

// The maker's pages are settings with empty defaults: without an address in
// the install settings the command opens nothing (a log line says so).
constexpr const char* kDefaultDownloadPage = "";
constexpr const char* kDefaultCommunityPage = "";
constexpr const char* kOnlineSection = "Online";
constexpr unsigned kCommunitySettingKind = 0x3000B;

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

void downloadPage(UINT id) {
  if (!GetMainFrame()) return;
  const auto& s = frameToolServices();
  const bool sounds = id == toolcmd::kDownloadSounds;
  const char* key = sounds ? "DownloadPage" : "SynthUrl";
  const std::string file = s.installSettingsFile ? s.installSettingsFile(key) : std::string();
  const std::string url = plat::getProfileString(
      kOnlineSection, key, sounds ? kDefaultDownloadPage : "notfound", file, 501);
  if (!sounds && url == "notfound") return;
  OpenWebPage(url);
}

void communityPage(UINT) {
  if (!GetMainFrame()) return;
  char url[1024] = {};
  GetInstallSetting(url, sizeof url, kCommunitySettingKind, kOnlineSection, "CommunityLink",
                    kDefaultCommunityPage);
  OpenWebPage(url);
  RecordUsageCategory("OpenOnlineCommunity", "ONLINE_SERVICES");
}

void toggleBar(UINT id) {
  CMainFrame* frame = GetMainFrame();
  if (!frame) return;
  plat::ControlBar* bar = frame->getControlBar(id);
  if (!bar) return;
  frame->showControlBar(bar, !plat::IsWindowVisible(bar->hwnd()), false);
  frame->toolbarSet().setChanged(true);
}

// ---------------------------------------------------------------------------
// The table.

std::vector<FrameToolCommand>& table() {
  using namespace toolcmd;
  static std::vector<FrameToolCommand> rows = [] {
    std::vector<FrameToolCommand> t = {
        // Files and import.
        {kOpenHdWave, kOpenHdWave, "the wave project files (OpenHdWaveProjectFile)", nullptr},
        {kOpenRamWave, kOpenRamWave, "the wave project files (OpenRamWaveProjectFile)", nullptr},
        {kLoadAudio, kLoadAudio, "the audio import dialog (OpenAudioImportDialog)", nullptr},
        {kLoadMidi, kLoadMidi, "the audio import dialog (OpenAudioImportDialog)", nullptr},
        {kImportAudio, kImportAudio, "the wave project files (ImportAudio)", nullptr},
        {kImportAudio2, kImportAudio2, "the wave project files (ImportAudio)", nullptr},
        {kRiffmootWindow, kRiffmootWindow, "the Riffmoot window (OpenAutoRiffmoot)", nullptr},
        // Recording and the DSP display.
        {kDspDisplay, kDspDisplay, nullptr, &toggleDspDisplay},
        // Workspaces.
        {kNewWorkspace, kNewWorkspace, "the workspace dialogs (NewWorkspace)", nullptr},
        {kRenameWorkspace, kRenameWorkspace, "the workspace dialogs (RenameWorkspace)", nullptr},
        {kDeleteWorkspace, kDeleteWorkspace, "the workspace dialogs (DeleteWorkspace)", nullptr},
        {kVipWorkspace, kVipWorkspace, nullptr, &toggleVipWorkspace},
        {kWaveWorkspace, kWaveWorkspace, nullptr, &toggleWaveWorkspace},
        // Tools and windows.
        {kWaveformGenerator, kWaveformGenerator, "the waveform generator (OpenWaveformGenerator)",
         nullptr},
        {kTimeDisplay, kTimeDisplay, "the time display window (CreateTimeDisplayWindow)", nullptr},
        {kVisualisation, kVisualisation, nullptr, &toggleVisualisation},
        {kVideoWindow, kVideoWindow, nullptr, &toggleVideoWindow},
        {kPlayWindow, kPlayWindow, "the play window (TogglePlayWindow)", nullptr},
        {kUpperHalf, kUpperHalf, "the window helpers (MoveMainWindowToUpperHalf)", nullptr},
        {kTrackEditor, kTrackEditor, nullptr, &toggleTrackEditor},
        {kResetAsio, kResetAsio, "the low-latency driver's reset (ResetAsioDriver)", nullptr},
        {kBatch, kBatch, "the batch processing dialog (OpenBatchProcessing)", nullptr},
        {kManager, kManager, nullptr, &toggleManager},
        {34485, 34486, "the manager's pages (ShowManagerPage)", nullptr},
        {42337, 42337, "the manager's pages (ShowManagerPage)", nullptr},
        {42595, 42595, "the manager's pages (ShowManagerPage)", nullptr},
        {kHelpAssistant, kHelpAssistant, "the help assistant", nullptr},
        {kRiffmoot, kRiffmoot, "the multitrack record mode (SetMultitrackRecordMode)", nullptr},
        // Web and online.
        {kDownloadSounds, kDownloadSounds, nullptr, &downloadPage},
        {kDownloadSynth, kDownloadSynth, nullptr, &downloadPage},
        {kForum, kForum, "the online services (forum page)", nullptr},
        {kCommunity, kCommunity, nullptr, &communityPage},
        {34272, 34272, "the content service browser", nullptr},
        {34281, 34281, "the content service (media backup)", nullptr},
        {34277, 34280, "the online question service (OpenOnlineQuestions)", nullptr},
        {42524, 42525, "the album service (OpenAlbumServicePage)", nullptr},
        {kShareHost, kShareGuest, nullptr, &screenSharing},
        {34282, 34282, "the online service login dialog", nullptr},
        {42520, 42520, "the album service (UploadProjectAsMp3)", nullptr},
        {42521, 42521, "the album service (my web page)", nullptr},
        {34271, 34271, "the album service (start request)", nullptr},
        {42522, 42522, "the album service (OpenAlbumServiceSite)", nullptr},
        {42336, 42336, "the album service (OpenAlbumServiceSite)", nullptr},
        {kAutoUpdate, kAutoUpdate, nullptr, [](UINT) { RunAutoUpdateWithStatistics(); }},
        // CD and video.
        {kCdToc, kCdToc, "the CD projects (OpenCdTocFile)", nullptr},
        {kVideoOwn, kVideoDouble, nullptr, &resizeVideo},
        {kCdMediumFirst, kCdMediumLast, nullptr, &setCdMedium},
        {kCdMedium15, kCdMedium16, nullptr, &setCdMedium},
        {kCdOptionOn, kCdOptionOff, nullptr, &setCdOption},
        // Help.
        {kTutorialFirst, kTutorialLast, nullptr, &tutorialCommand},
        {kDynamicFirst, kDynamicLast, nullptr, &dynamicMenuCommand},
    };
    for (UINT bar : kBarIds) t.push_back({bar, bar, nullptr, &toggleBar});
    return t;
  }();
  return rows;
}

// The updates of the built commands; null for "enabled while the handler is
// set".
bool updateOf(UINT id, plat::CommandUi& ui) {
  using namespace toolcmd;
  const auto& s = frameToolServices();
  switch (id) {
    case kRecord:
      ui.setCheck(RecordingRuns() ? 1 : 0);
      return true;
    case kDspDisplay:
      ui.setCheck((DisplayOptionWord & kDisplayDspPerformance) ? 1 : 0);
      return true;
    case kDeleteWorkspace: {
      // Enabled for a workspace that may go, once its dialog exists.
      const WorkspaceRecord* w = activeWorkspace();
      const FrameToolCommand* row = FindFrameToolCommand(id);
      ui.enable(row && row->run && ActiveWorkspaceId() != 0 && w && !(w->flags & kWorkspaceFixed));
      return true;
    }
    case kVipWorkspace:
    case kWaveWorkspace: {
      const WorkspaceRecord* w = activeWorkspace();
      ui.setCheck(w && (w->flags & (id == kVipWorkspace ? kWorkspaceVip : kWorkspaceWave)) ? 1 : 0);
      return true;
    }
    case kTransportConsole:
      ui.setCheck(IsTransportConsoleOpen() ? 1 : 0);
      return true;
    case kVideoWindow:
      ui.setCheck((ViewOptionWord & kViewVideoHidden) ? 0 : 1);
      return true;
    case kTrackEditor:
      ui.enable(true);
      ui.setCheck((ViewOptionWord & kViewTrackEditorOff) ? 0 : 1);
      return true;
    case kVisualisation:
      ui.setCheck(VisuWindows().empty() ? 0 : 1);
      return true;
    case kManager:
      ui.enable(true);
      ui.setCheck(ManagerWindows().empty() ? 0 : 1);
      return true;
    case kCdOptionOn:
    case kCdOptionOff:
      ui.setCheck(((CdMeterOptions & 1) != 0) == (id == kCdOptionOn) ? 1 : 0);
      return true;
    default:
      break;
  }
  if (id >= kVideoOwn && id <= kVideoDouble) {
    int cx = 0, cy = 0;
    plat::HWND video = s.videoWindow ? s.videoWindow() : nullptr;
    const bool sized = video && videoTargetSize(id, &cx, &cy);
    plat::Rect client;
    if (video) plat::GetClientRect(video, &client);
    ui.enable(sized);
    ui.setCheck(sized && client.width() == cx && client.height() == cy ? 1 : 0);
    return true;
  }
  if ((id >= kCdMediumFirst && id <= kCdMediumLast) || id == kCdMedium15 || id == kCdMedium16) {
    int* medium = s.projectMediumKind ? s.projectMediumKind() : nullptr;
    const int kind = id == kCdMedium15 ? 15 : id == kCdMedium16 ? 16 : int(id - kCdMediumFirst);
    ui.enable(medium != nullptr);
    ui.setCheck(medium && *medium == kind ? 1 : 0);
    return true;
  }
  if (id >= kTutorialFirst && id <= kTutorialLast) {
    ui.enable(s.playTutorialVideo != nullptr);
    return true;
  }
  if (id >= kDynamicFirst && id <= kDynamicLast) {
    ui.enable((DynamicMenuKind == kMenuKindTutorials && s.playTutorialVideo) ||
              (DynamicMenuKind == kMenuKindSkinSets && s.chooseSkinSet));
    return true;
  }
  if (id >= kTrackMenuFirst && id <= kTrackMenuLast) {
    // The track list's state comes from the project (UpdateTrackMenuItem).
    ui.enable(false);
    return true;
  }
  for (UINT bar : kBarIds)
    if (bar == id) {
      CMainFrame* frame = GetMainFrame();
      plat::ControlBar* cb = nullptr;
      if (frame)
        for (plat::ControlBar* b : frame->controlBars())
          if (b && b->hwnd() && static_cast<UINT>(plat::GetDlgCtrlID(b->hwnd())) == id) cb = b;
      ui.enable(cb != nullptr);
      ui.setCheck(cb && plat::IsWindowVisible(cb->hwnd()) ? 1 : 0);
      return true;
    }
  return false;
}

bool inRecordingList(UINT id) {
  static constexpr std::pair<UINT, UINT> kList[] = {
      {32803, 32803}, {32899, 32899}, {32908, 32909}, {32912, 32916}, {32934, 32934},
      {32984, 32985}, {33004, 33004}, {33058, 33058}, {33183, 33183}, {33203, 33203},
      {33236, 33236}, {33279, 33279}, {33366, 33367}, {33377, 33378}, {33504, 33504},
      {33509, 33511}, {33530, 33530}, {33535, 33535}, {33538, 33538}, {33558, 33561},
      {33636, 33636}, {33725, 33725}, {33743, 33744}, {33747, 33747}, {33871, 33871},
      {33888, 33888}, {33902, 33902}, {33964, 33964}, {33975, 33975}, {34477, 34477},
      {34490, 34490}, {39687, 39687}, {39720, 39720}, {39732, 39732}, {39748, 39748},
      {39750, 39752}, {39754, 39755}, {39790, 39790}, {39801, 39801}, {42061, 42062},
      {42241, 42242}, {42603, 42603}, {42611, 42611}, {57616, 57631},
  };
  for (const auto& [first, last] : kList)
    if (id >= first && id <= last) return true;
  return false;
}

bool swallow(int code, plat::CommandUi* ui) {
  if (code == plat::CN_UPDATE_COMMAND_UI && ui) ui->enable(false);
  return true;
}

}  // namespace

const std::vector<FrameToolCommand>& FrameToolCommandTable() { return table(); }

const FrameToolCommand* FindFrameToolCommand(UINT id) {
  for (const FrameToolCommand& row : table())
    if (id >= row.first && id <= row.last) return &row;
  return nullptr;
}

bool SetFrameToolCommand(UINT id, void (*run)(UINT id)) {
  for (FrameToolCommand& row : table())
    if (id >= row.first && id <= row.last) {
      row.run = run;
      return true;
    }
  return false;
}

FrameToolServices& frameToolServices() {
  static FrameToolServices services = [] {
    FrameToolServices s;
    s.chooseSkinSet = [](int index) { FillSkinSetCombo(nullptr, index, 256, 1, nullptr); };
    s.installSettingsFile = [](const char*) { return ProgramFolderPath() + "Install.cfg"; };
    return s;
  }();
  return services;
}

bool IsWebPageUrl(const std::string& url) {
  auto startsWith = [&](const char* scheme) {
    const size_t n = std::strlen(scheme);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

bool OpenWebPage(const std::string& url) {
  if (!IsWebPageUrl(url)) {
    plat::log(plat::LogLevel::Warning, "web page refused (not an http or https address): %.200s",
              url.c_str());
    return false;
  }
  const std::string viewer = findOnPath("xdg-open");
  if (viewer.empty()) {
    plat::log(plat::LogLevel::Warning, "xdg-open is not installed; the page is %s", url.c_str());
    return false;
  }
  return plat::startProgram({viewer, url});
}

bool IsSwallowedWhileRecording(UINT id) { return inRecordingList(id); }

bool FrameCommandFilter(UINT id, int code, plat::CommandUi* ui) {
  const bool commandOrUpdate = code == plat::CN_COMMAND || code == plat::CN_UPDATE_COMMAND_UI;
  // 1. Not while recording.
  if (commandOrUpdate && inRecordingList(id) && RecordingRuns()) return swallow(code, ui);
  const auto& s = frameToolServices();
  // 2. The time-stretch dialog leaves only the about box and the help.
  if (commandOrUpdate && s.stretchDialogVisible && s.stretchDialogVisible()) {
    const bool kept = std::find(std::begin(kCmdStretchKeep), std::end(kCmdStretchKeep), id) !=
                          std::end(kCmdStretchKeep) ||
                      (id >= 57666 && id <= 57671);
    if (!kept) return swallow(code, ui);
  }
  // 3. The shortcut editor's key field takes every key.
  if (s.shortcutEditorVisible && s.shortcutEditorVisible()) {
    plat::HWND focus = plat::GetFocus();
    if (focus && plat::GetDlgCtrlID(focus) == static_cast<int>(kShortcutKeyField))
      return swallow(code, ui);
  }
  return false;
}

void AddFrameToolCommands(CMainFrame* frame) {
  if (!frame) return;
  for (const FrameToolCommand& row : table()) {
    const UINT first = row.first, last = row.last;
    frame->addCommandRange(first, last, [](UINT id) {
      const FrameToolCommand* r = FindFrameToolCommand(id);
      if (r && r->run)
        r->run(id);
      else if (r)
        plat::log(plat::LogLevel::Info, "command %u waits for %s", id,
                  r->waitsFor ? r->waitsFor : "its owner");
    });
    frame->addUpdateRange(first, last, [](plat::CommandUi& ui) {
      const FrameToolCommand* r = FindFrameToolCommand(ui.id());
      if (updateOf(ui.id(), ui) && r && r->run) return;
      if (!r || !r->run) ui.enable(false);
    });
  }
  // Update-only ids.
  for (UINT id : {toolcmd::kRecord, toolcmd::kTransportConsole})
    frame->addUpdate(id, [id](plat::CommandUi& ui) { updateOf(id, ui); });
  frame->addUpdateRange(toolcmd::kTrackMenuFirst, toolcmd::kTrackMenuLast,
                        [](plat::CommandUi& ui) { updateOf(ui.id(), ui); });
}

bool FrameToolMessage(CMainFrame* frame, UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                      plat::LRESULT* result) {
  if (!frame) return false;
  const auto& s = frameToolServices();
  switch (msg) {
    case kMsgSetPlayCursor:
      // A worker moves the active project's play cursor on the main thread.
      if (ProjektInfo* project = GetActiveProject())
        SetPlayCursor(project, static_cast<int64_t>(wParam), kPlayCursorFlags, -1);
      *result = 1;
      return true;
    case kMsgBeep:
      if (s.beep) s.beep(static_cast<int>(wParam), static_cast<int>(lParam));
      *result = 0;
      return true;
    case kMsgStartUpdater:
      if (s.startUpdater)
        s.startUpdater();
      else
        plat::log(plat::LogLevel::Info, "the updater waits for the helper-process launcher");
      *result = 0;
      return true;
    case kMsgObjectEditor:
    case kMsgSurroundPanner:
    case kMsgSkinChanged:
    case kMsgMixerFollowObject:
    case kMsgPluginIdle:
    case kMsgPlayMidiEvent:
      // Their owners (the object editor, the surround panner, the skins, the
      // mixer, the plug-in hosts, the MIDI output) take them once they exist;
      // an object pointer is never used before it is found in the project.
      if (s.forwardedMessage) {
        *result = s.forwardedMessage(msg, wParam, lParam);
      } else {
        plat::log(plat::LogLevel::Info, "frame message %u waits for its owner", msg);
        *result = msg == kMsgPluginIdle ? 0 : 1;
      }
      return true;
    default:
      break;
  }
  if (msg == plat::WM_INITMENU) {
    if (reinterpret_cast<plat::HMENU>(wParam) == plat::GetMenu(frame->hwnd()))
      DynamicMenuKind = kMenuKindMain;
  } else if (msg == plat::WM_MENUSELECT) {
    const UINT id = plat::LOWORD(wParam), flags = plat::HIWORD(wParam);
    const bool closing = flags == 0xFFFF && lParam == 0;
    if (!closing && !(flags & plat::MF_POPUP)) {
      if (id != 0) FrameMenuState = kMenuStateItemSelected;
      FrameMenuSelectTime = plat::tickCountMs();
    }
  }
  return false;
}

void KeepMinimisedWindowsAtTheBottom(CMainFrame* frame, const plat::Rect& clientBefore) {
  plat::HWND client = frame ? frame->mdiClient() : nullptr;
  if (!client || !SysBase) return;
  plat::Rect after, area;
  plat::GetWindowRect(client, &after);
  plat::GetClientRect(client, &area);
  const int d = after.bottom - clientBefore.bottom;
  for (ListHead* list : {&SysBase->sb_PLProjekts, &SysBase->sb_Projekts})
    for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
      auto* project = reinterpret_cast<ProjektInfo*>(n);
      if (!IsVIPProject(project) && !IsProjectLoaded(project)) continue;
      auto* window = static_cast<CCorMDIChildWnd*>(project->pi_Frame);
      plat::HWND h = window ? window->hwnd() : nullptr;
      if (!h || !plat::IsWindowVisible(h) || !plat::IsIconic(h)) continue;
      plat::Rect r;
      plat::GetWindowRect(h, &r);
      plat::Point topLeft{r.left, r.top};
      plat::ScreenToClient(client, &topLeft);
      int top = topLeft.y + d;
      if (top + r.height() > area.bottom) top = area.bottom - r.height();
      if (top != topLeft.y)
        plat::SetWindowPos(h, nullptr, topLeft.x, top, 0, 0,
                           plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    }
}

void InstallFrameToolCommands() {
  MainFrameServices& s = mainFrameServices();
  s.addToolCommands = &AddFrameToolCommands;
  s.filterCommand = &FrameCommandFilter;
  s.toolMessage = &FrameToolMessage;
  s.afterLayout = &KeepMinimisedWindowsAtTheBottom;
}
