#include "app/WindowPlacement.h"

#include <cstdio>
#include <string>

#include "core/SettingsIni.h"
#include "platform/base/Log.h"
#include "platform/base/Profile.h"
#include "platform/ui/frame/FrameWindow.h"
#include "platform/ui/wnd/Window.h"

namespace {

constexpr const char* kWindowsSection = "Windows";

const char* fileOrNull(const char* file) { return file && *file ? file : nullptr; }

std::string keyOf(const char* name, const char* suffix) {
  return std::string(name ? name : "") + suffix;
}

std::string barSection(const char* name, int index) {
  char text[300];
  std::snprintf(text, sizeof text, "%s-Bar%d", name ? name : "", index);
  return text;
}

std::string summarySection(const char* name) { return std::string(name ? name : "") + "-Summary"; }

bool isDockBarId(plat::UINT id) {
  return id >= plat::AFX_IDW_DOCKBAR_TOP && id <= plat::AFX_IDW_DOCKBAR_FLOAT;
}

}  // namespace

void SaveWindowPlacement(plat::HWND window, const char* name, const char* file) {
  if (!window || !plat::IsWindow(window)) return;
  file = fileOrNull(file);
  plat::WINDOWPLACEMENT wp;
  if (!plat::GetWindowPlacement(window, &wp)) return;
  const struct {
    const char* suffix;
    int value;
  } keys[] = {{"LeftEdge", wp.rcNormalPosition.left},
              {"TopEdge", wp.rcNormalPosition.top},
              {"RightEdge", wp.rcNormalPosition.right},
              {"BottomEdge", wp.rcNormalPosition.bottom},
              {"MaxX", wp.ptMaxPosition.x},
              {"MaxY", wp.ptMaxPosition.y},
              {"MinX", wp.ptMinPosition.x},
              {"MinY", wp.ptMinPosition.y},
              {"ShowCmd", static_cast<int>(wp.showCmd)}};
  for (const auto& k : keys)
    WriteIniIntToFile(kWindowsSection, keyOf(name, k.suffix).c_str(), k.value, file);
}

int RestoreWindowPlacement(plat::HWND window, const char* name, unsigned flags) {
  if (!window || !plat::IsWindow(window)) return -1;
  const bool hidden = !plat::IsWindowVisible(window);
  plat::WINDOWPLACEMENT wp;
  if (!plat::GetWindowPlacement(window, &wp)) return -1;
  auto read = [name](const char* suffix, int current) {
    return GetIniInt(kWindowsSection, keyOf(name, suffix).c_str(), current);
  };
  plat::Rect& r = wp.rcNormalPosition;
  const plat::Rect current = r;
  r.left = read("LeftEdge", current.left);
  r.top = read("TopEdge", current.top);
  if (flags & kPlaceSize) {
    r.right = read("RightEdge", current.right);
    r.bottom = read("BottomEdge", current.bottom);
  } else {
    // Only the position moves; the window keeps its size.
    r.right = current.right + (r.left - current.left);
    r.bottom = r.top + current.height();
  }
  wp.ptMaxPosition.x = read("MaxX", wp.ptMaxPosition.x);
  wp.ptMaxPosition.y = read("MaxY", wp.ptMaxPosition.y);
  wp.ptMinPosition.x = read("MinX", wp.ptMinPosition.x);
  wp.ptMinPosition.y = read("MinY", wp.ptMinPosition.y);
  int show = static_cast<int>(wp.showCmd);
  if (flags & kPlaceMaximized) show = plat::SW_SHOWMAXIMIZED;
  show = read("ShowCmd", show);
  if ((flags & kPlaceKeepHidden) && hidden) show = plat::SW_HIDE;
  if ((flags & kPlaceNoMinimized) && show == plat::SW_SHOWMINIMIZED) show = plat::SW_SHOWNORMAL;
  if (show < plat::SW_HIDE || show > plat::SW_RESTORE) {
    plat::log(plat::LogLevel::Warning, "placement %s: show command %d replaced by normal",
              name ? name : "", show);
    show = plat::SW_SHOWNORMAL;
  }
  wp.showCmd = static_cast<plat::UINT>(show);
  if (!plat::SetWindowPlacement(window, &wp)) {
    // A damaged rectangle: the window stays where it is, shown as asked.
    plat::log(plat::LogLevel::Warning, "placement %s is damaged; the window stays where it is",
              name ? name : "");
    plat::ShowWindow(window, show);
  }
  return show;
}

int SaveBarInfoToIni(const plat::ControlBarInfo& info, const char* name, int index,
                     const char* file) {
  file = fileOrNull(file);
  const std::string section = barSection(name, index);
  const char* s = section.c_str();
  WriteIniStringToFile(s, nullptr, nullptr, file);
  // A dock bar in its place with at most one entry has nothing to tell.
  if (info.bDockBar && info.bVisible && !info.bFloating && info.pointPos.x == -1 &&
      info.pointPos.y == -1 && info.arrBarID.size() <= 1)
    return 0;
  // One write of the whole section, with the keys in their order.
  plat::ProfileEntries keys;
  auto put = [&keys](const char* key, long value) {
    keys.emplace_back(key, std::to_string(value));
  };
  put("BarID", static_cast<long>(info.nBarID));
  put("Visible", info.bVisible);
  put("Horz", info.bHorz);
  put("Floating", info.bFloating);
  put("XPos", info.pointPos.x);
  put("YPos", info.pointPos.y);
  put("MRUWidth", info.nMRUWidth);
  put("Docking", info.bDocking);
  put("MRUDockID", static_cast<long>(info.uMRUDockID));
  put("MRUDockLeftPos", info.rectMRUDockPos.left);
  put("MRUDockTopPos", info.rectMRUDockPos.top);
  put("MRUDockRightPos", info.rectMRUDockPos.right);
  put("MRUDockBottomPos", info.rectMRUDockPos.bottom);
  put("MRUFloatStyle", static_cast<long>(info.dwMRUFloatStyle));
  put("MRUFloatXPos", info.ptMRUFloatPos.x);
  put("MRUFloatYPos", info.ptMRUFloatPos.y);
  // "Bars" holds the number of "Bar#%d" entries: at most a hundred, none
  // for a list of one.
  int n = static_cast<int>(info.arrBarID.size());
  if (n > kMaxDockBarIds) n = kMaxDockBarIds;
  if (n <= 1) n = 0;
  put("Bars", n);
  for (int i = 0; i < n; ++i)
    put(("Bar#" + std::to_string(i)).c_str(),
        static_cast<long>(info.arrBarID[static_cast<size_t>(i)]));
  if (!plat::writeProfileSection(section, keys, ResolveIniFile(file)))
    plat::log(plat::LogLevel::Warning, "dock state: cannot write [%s]", s);
  return 1;
}

void SaveDockStateToIni(const plat::DockState& state, const char* name, const char* file) {
  file = fileOrNull(file);
  int index = 0;
  for (const plat::ControlBarInfo& info : state.bars)
    index += SaveBarInfoToIni(info, name, index, file);
  const std::string summary = summarySection(name);
  WriteIniIntToFile(summary.c_str(), "Bars", index, file);
  WriteIniIntToFile(summary.c_str(), "ScreenCX", state.screenSize.cx, file);
  WriteIniIntToFile(summary.c_str(), "ScreenCY", state.screenSize.cy, file);
}

bool LoadBarInfoFromIni(plat::ControlBarInfo& info, const char* name, int index, plat::DockState&,
                        const char* file) {
  file = fileOrNull(file);
  const std::string section = barSection(name, index);
  const char* s = section.c_str();
  auto get = [&](const char* key, int def) { return GetIniInt(s, key, def, file); };
  info = plat::ControlBarInfo{};
  info.nBarID = static_cast<plat::UINT>(get("BarID", 0));
  info.bDockBar = isDockBarId(info.nBarID);
  info.bVisible = get("Visible", 1) != 0;
  info.bHorz = get("Horz", 1) != 0;
  info.bFloating = get("Floating", 0) != 0;
  info.pointPos = {get("XPos", -1), get("YPos", -1)};
  info.nMRUWidth = get("MRUWidth", 32767);
  info.bDocking = get("Docking", 0) != 0;
  if (info.bDocking) {
    info.uMRUDockID = static_cast<plat::UINT>(get("MRUDockID", 0));
    info.rectMRUDockPos.bottom = get("MRUDockBottomPos", 0);
    info.rectMRUDockPos.right = get("MRUDockRightPos", 0);
    info.rectMRUDockPos.top = get("MRUDockTopPos", 0);
    info.rectMRUDockPos.left = get("MRUDockLeftPos", 0);
    info.dwMRUFloatStyle = static_cast<plat::DWORD>(get("MRUFloatStyle", 0));
    info.ptMRUFloatPos = {get("MRUFloatXPos", 0), get("MRUFloatYPos", 0)};
  }
  int n = get("Bars", 0);
  if (n > kMaxDockBarIds) {
    // More than were ever written: a damaged section.
    plat::log(plat::LogLevel::Warning, "%s names %d bars; %d are read", s, n, kMaxDockBarIds);
    n = kMaxDockBarIds;
  }
  std::vector<plat::UINT> ids;
  int last = -1;
  for (int i = 0; i < n; ++i) {
    const std::string key = "Bar#" + std::to_string(i);
    const auto id = static_cast<plat::UINT>(get(key.c_str(), 0));
    ids.push_back(id);
    if (id != 0) last = i;
  }
  if (last >= 0) ids.resize(static_cast<size_t>(last) + 1);
  info.arrBarID = std::move(ids);
  return info.nBarID != 0;
}

void LoadDockStateFromIni(plat::DockState& state, const char* name, plat::FrameWindow* frame,
                          const char* file) {
  file = fileOrNull(file);
  const std::string summary = summarySection(name);
  int bars = GetIniInt(summary.c_str(), "Bars", 0, file);
  if (bars <= 0) return;
  // Each section holds one bar record; a frame has far fewer bars.
  constexpr int kMaxBarSections = 1000;
  if (bars > kMaxBarSections) {
    plat::log(plat::LogLevel::Warning, "%s names %d bars; %d are read", summary.c_str(), bars,
              kMaxBarSections);
    bars = kMaxBarSections;
  }
  auto frameHas = [frame](plat::UINT id) {
    if (!frame) return false;
    // Floating dock bars are made anew when the state is applied.
    if (id == plat::AFX_IDW_DOCKBAR_FLOAT) return frame->dockingEnabled() != 0;
    for (plat::ControlBar* b : frame->controlBars())
      if (b->barId() == id && b->hwnd()) return true;
    return false;
  };
  for (int i = 0; i < bars; ++i) {
    plat::ControlBarInfo info;
    LoadBarInfoFromIni(info, name, i, state, file);
    if (frameHas(info.nBarID))
      state.bars.push_back(std::move(info));
    else
      plat::log(plat::LogLevel::Info, "%s-Bar%d: the frame has no bar %u; dropped",
                name ? name : "", i, info.nBarID);
  }
}
