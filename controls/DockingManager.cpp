#include "controls/DockingManager.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "controls/DockingWindow.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/SettingsGroups.h"
#include "core/SettingsIni.h"
#include "platform/base/Log.h"
#include "platform/ui/frame/ControlBar.h"

using namespace plat;

namespace {

// More entries or arrangement items than any layout writes: a damaged
// section, read only this far.
constexpr int kMaxLayoutEntries = 1024;

// The dock bar's control id as the layout file stores it.
const char* dockBarName(int id) {
  switch (id) {
    case AFX_IDW_DOCKBAR_TOP:
      return "Top";
    case AFX_IDW_DOCKBAR_LEFT:
      return "Left";
    case AFX_IDW_DOCKBAR_RIGHT:
      return "Right";
    default:
      return "Bottom";
  }
}

int dockBarOfName(const std::string& name) {
  if (name == "Top") return AFX_IDW_DOCKBAR_TOP;
  if (name == "Left") return AFX_IDW_DOCKBAR_LEFT;
  if (name == "Right") return AFX_IDW_DOCKBAR_RIGHT;
  return AFX_IDW_DOCKBAR_BOTTOM;
}

std::string pairText(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

std::string entryKey(int i, const char* name) { return "Entry" + std::to_string(i) + "_" + name; }

const char* fileArg(const std::string& f) { return f.empty() ? nullptr : f.c_str(); }

int countCapped(const char* section, const char* key, const char* file) {
  int n = GetIniInt(section, key, 0, file);
  if (n < 0) return 0;
  if (n > kMaxLayoutEntries) {
    plat::log(plat::LogLevel::Warning, "docking layout: %s/%s says %d; %d are read", section, key,
              n, kMaxLayoutEntries);
    n = kMaxLayoutEntries;
  }
  return n;
}

HWND firstChild(const ControlBar* bar) {
  if (auto* s = dynamic_cast<const SizingControlBar*>(bar)) return s->childWindow();
  if (!bar || !bar->hwnd()) return nullptr;
  std::vector<HWND> kids = childWindows(bar->hwnd());
  return kids.empty() ? nullptr : kids.back();
}

}  // namespace

std::string DockingLayoutSection() {
  const auto& s = dockingServices();
  const int id = s.activeWorkspaceId ? s.activeWorkspaceId() : 0;
  return "W" + std::to_string(id);
}

std::string DockingLayoutWriteFile() {
  std::string path;
  GetSettingsFilePath(path, 0x210006, 33);
  return path;
}

std::string DockingLayoutReadFile() {
  std::string path;
  GetExistingSettingsFilePath(path, 0x210006, 33);
  return path;
}

DockingEntry DockingEntry::Prepared(int controlId, int key, int closingCount) {
  DockingEntry e;
  e.ControlID = controlId;
  e.Idx = key;
  e.ClosingCount = closingCount;
  return e;
}

void DockingEntry::TakeBarPlacement(const CResizableDockingWindow& bar) {
  IdDockBar = GetDlgCtrlID(GetParent(bar.hwnd()));
  bFloating = bar.isFloating();
  LastFloatPos = bar.mruFloatPos;
  bar.GetBarSizes(&SizeHorz, &SizeVert, &SizeFloat);
}

DockingManager::DockingManager() { m_VisuSlots.fill(DefaultDockedVisuSettings()); }

int DockingManager::ArrangementIndexOf(int dockBarId) {
  switch (dockBarId) {
    case AFX_IDW_DOCKBAR_TOP:
      return 0;
    case AFX_IDW_DOCKBAR_LEFT:
      return 1;
    case AFX_IDW_DOCKBAR_RIGHT:
      return 3;
    default:
      return 2;
  }
}

int DockingManager::DockBarIdOfArrangement(int index) {
  static constexpr int ids[4] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_BOTTOM,
                                 AFX_IDW_DOCKBAR_RIGHT};
  return index >= 0 && index < 4 ? ids[index] : AFX_IDW_DOCKBAR_BOTTOM;
}

// ---------------------------------------------------------------------------
// Entries

void DockingManager::FindEntry(DockingEntry& query) {
  if (query.ControlID != 0)
    for (DockingEntry& e : m_Entries) {
      if (e.ControlID != query.ControlID || (query.Idx != -1 && e.Idx != query.Idx)) continue;
      if (e.ClosingCount > 0 && query.ClosingCount < 0) e.ClosingCount = -1;
      query = e;
      return;
    }
  query.ControlID = 0;
}

void DockingManager::StoreEntry(DockingEntry& entry) {
  if (entry.ControlID == 0) return;
  if (entry.LastFloatPos.x < 0 || entry.LastFloatPos.y < 0) entry.LastFloatPos = {10, 10};
  if (entry.ClosingCount == 1) {
    int highest = 0;
    for (const DockingEntry& e : m_Entries)
      if (e.ControlID == entry.ControlID && e.Idx != entry.Idx)
        highest = std::max(highest, e.ClosingCount);
    if (highest >= 1) entry.ClosingCount = highest + 1;
  }
  for (DockingEntry& e : m_Entries)
    if (e.ControlID == entry.ControlID && (entry.Idx == -1 || e.Idx == entry.Idx)) {
      e = entry;
      return;
    }
  m_Entries.push_back(entry);
}

void DockingManager::FindReopenEntry(DockingEntry& query) {
  if (query.ControlID == 0) return;
  query.ClosingCount = -1;
  query.Idx = -1;
  const DockingEntry* chosen = nullptr;
  for (const DockingEntry& e : m_Entries) {
    if (e.ControlID != query.ControlID) continue;
    if (e.ClosingCount == -1) {
      chosen = &e;
      break;
    }
    if (!chosen || e.ClosingCount > chosen->ClosingCount) chosen = &e;
  }
  if (chosen) {
    query.ClosingCount = chosen->ClosingCount;
    query.Idx = chosen->Idx;
  }
  if (query.Idx < 1) query.ControlID = 0;
}

void DockingManager::FindUnusedOpenEntry(DockingEntry& query) {
  query.ClosingCount = -1;
  query.Idx = -1;
  std::vector<int> used;
  if (DockingWindowList* list = MainDockingWindows())
    for (const auto& bar : *list) {
      DockArrangementItem item;
      if (bar && bar->hwnd() && bar->controlId() == static_cast<UINT>(query.ControlID) &&
          ItemOfBar(bar.get(), &item))
        used.push_back(item.nKey);
    }
  for (const DockingEntry& e : m_Entries)
    if (e.ControlID == query.ControlID && e.ClosingCount == -1 &&
        std::find(used.begin(), used.end(), e.Idx) == used.end()) {
      query.Idx = e.Idx;
      break;
    }
  if (query.Idx < 0) query.ControlID = 0;
}

CResizableDockingWindow* DockingManager::FindDockingWindow(int controlId, int key) {
  DockingWindowList* list = MainDockingWindows();
  if (!list) return nullptr;
  for (const auto& bar : *list)
    if (bar && bar->hwnd() && bar->controlId() == static_cast<UINT>(controlId) &&
        bar->m_nWindowKey == key)
      return bar.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// The layout file

void DockingManager::writeEntry(const DockingEntry& e, int i, const char* file,
                                const char* section) {
  auto put = [&](const char* name, const std::string& value) {
    WriteIniStringToFile(section, entryKey(i, name).c_str(), value.c_str(), file);
  };
  put("ControlID", std::to_string(e.ControlID));
  put("Idx", std::to_string(e.Idx));
  put("InternalState", std::to_string(e.InternalState));
  put("IdDockBar", dockBarName(e.IdDockBar));
  put("bFloating", e.bFloating ? "1" : "0");
  put("SizeHorz", pairText(e.SizeHorz.cx, e.SizeHorz.cy));
  put("SizeVert", pairText(e.SizeVert.cx, e.SizeVert.cy));
  put("SizeFloat", pairText(e.SizeFloat.cx, e.SizeFloat.cy));
  put("LastFloatPos", pairText(e.LastFloatPos.x, e.LastFloatPos.y));
  put("ClosingCount", std::to_string(e.ClosingCount));
  if (e.ControlID == DOCKID_VISUALISATION) {
    const std::string prefix = "Entry" + std::to_string(i);
    WriteVisuWindowSettings(&e.VisuSettings, file, section, prefix.c_str());
  }
}

bool DockingManager::readEntry(DockingEntry& e, int i, const char* file, const char* section) {
  auto num = [&](const char* name, int def) {
    return GetIniInt(section, entryKey(i, name).c_str(), def, file);
  };
  auto pair = [&](const char* name) {
    const IniIntPair p = GetIniIntPair(section, entryKey(i, name).c_str(), 200, 200, file);
    return Size{p.a, p.b};
  };
  e.ControlID = num("ControlID", 0);
  e.Idx = num("Idx", -1);
  e.InternalState = num("InternalState", 0);
  e.IdDockBar =
      dockBarOfName(GetIniString(section, entryKey(i, "IdDockBar").c_str(), "Bottom", file));
  e.bFloating = num("bFloating", 0) != 0;
  e.SizeHorz = pair("SizeHorz");
  e.SizeVert = pair("SizeVert");
  e.SizeFloat = pair("SizeFloat");
  const Size pos = pair("LastFloatPos");
  e.LastFloatPos = {pos.cx, pos.cy};
  e.ClosingCount = num("ClosingCount", -1);
  if (e.ControlID == DOCKID_VISUALISATION) {
    const std::string prefix = "Entry" + std::to_string(i);
    ReadVisuWindowSettings(&e.VisuSettings, file, -1, section, prefix.c_str());
  }
  return e.ControlID != 0;
}

void DockingManager::StoreOpenEntries(int controlId) {
  if (DockingWindowList* list = MainDockingWindows())
    for (const auto& bar : *list) {
      if (!bar || !bar->hwnd() || !bar->isVisibleBar()) continue;
      if (controlId != -1 && bar->controlId() != static_cast<UINT>(controlId)) continue;
      HWND child = bar->childWindow();
      if (!child) continue;
      DockingEntry e = DockingEntry::Prepared(static_cast<int>(bar->controlId()), -1, -1);
      const DockingServices& s = dockingServices();
      if (e.ControlID == DOCKID_VISUALISATION && s.visuWindowOf) {
        int number = -1;
        if (VisuWindowSettings* settings = s.visuWindowOf(child, &number)) {
          e.Idx = number;
          e.VisuSettings = *settings;
        }
      } else if (e.ControlID == DOCKID_MANAGER && s.managerNumber) {
        int page = 0;
        e.Idx = s.managerNumber(child, &page);
        e.InternalState = page;
      }
      e.TakeBarPlacement(*bar);
      StoreEntry(e);
    }
}

void DockingManager::SaveLayout() {
  CaptureArrangement();
  StoreOpenEntries(-1);
  const std::string path = DockingLayoutWriteFile(), section = DockingLayoutSection();
  const char* file = fileArg(path);
  const char* sec = section.c_str();
  WriteIniIntToFile(sec, "DockingMgtCount", static_cast<int>(m_Entries.size()), file);
  for (size_t i = 0; i < m_Entries.size(); ++i)
    writeEntry(m_Entries[i], static_cast<int>(i), file, sec);
  for (int b = 0; b < 4; ++b) {
    const DockArrangement& list = m_Arrangement[static_cast<size_t>(b)];
    const std::string count = "DockingArrangementCount" + std::to_string(b);
    WriteIniIntToFile(sec, count.c_str(), static_cast<int>(list.size()), file);
    for (size_t j = 0; j < list.size(); ++j) {
      const std::string key = "DockBar" + std::to_string(b) + "_Entry" + std::to_string(j);
      WriteIniStringToFile(sec, key.c_str(), pairText(list[j].nControlID, list[j].nKey).c_str(),
                           file);
    }
  }
}

void DockingManager::LoadLayout() {
  const std::string path = DockingLayoutReadFile(), section = DockingLayoutSection();
  const char* file = fileArg(path);
  const char* sec = section.c_str();
  const int n = countCapped(sec, "DockingMgtCount", file);
  for (int i = 0; i < n; ++i) {
    DockingEntry e = DockingEntry::Prepared(0, -1, 0);
    if (readEntry(e, i, file, sec)) m_Entries.push_back(e);
  }
  for (int b = 0; b < 4; ++b) {
    DockArrangement& list = m_Arrangement[static_cast<size_t>(b)];
    list.clear();
    const std::string count = "DockingArrangementCount" + std::to_string(b);
    const int items = countCapped(sec, count.c_str(), file);
    for (int j = 0; j < items; ++j) {
      const std::string key = "DockBar" + std::to_string(b) + "_Entry" + std::to_string(j);
      const IniIntPair p = GetIniIntPair(sec, key.c_str(), -1, -1, file);
      if (p.a != -1) list.push_back({p.a, p.b});
    }
  }
  for (const DockingEntry& e : m_Entries)
    if (e.ControlID == DOCKID_TRANSPORT && e.ClosingCount < 0) {
      // The console opens at start-up.
      MainSettings.Flags =
          static_cast<int32_t>(static_cast<uint32_t>(MainSettings.Flags) | 0x100000u);
      break;
    }
}

// ---------------------------------------------------------------------------
// Closing and reopening

void DockingManager::CloseDockingWindows(int controlId) {
  FrameWindow* frame = DockingMainFrame();
  DockingWindowList* list = MainDockingWindows();
  if (frame && list) {
    for (;;) {
      auto it = std::find_if(list->begin(), list->end(), [controlId](const auto& b) {
        return b && b->hwnd() && IsWindow(b->hwnd()) &&
               (controlId == -1 || b->controlId() == static_cast<UINT>(controlId));
      });
      if (it == list->end()) break;
      CResizableDockingWindow* bar = it->get();
      // A floating bar's mini frame goes with it.
      HWND mini = bar->isFloating() ? GetAncestorTopLevel(bar->hwnd()) : nullptr;
      if (HWND child = bar->childWindow()) CloseDockedToolWindow(bar, child);
      // The tool window's close may have taken the bar's list entry along.
      it =
          std::find_if(list->begin(), list->end(), [bar](const auto& b) { return b.get() == bar; });
      if (bar->hwnd()) DestroyWindow(bar->hwnd());
      if (mini && IsWindow(mini))
        if (auto* m = dynamic_cast<MiniDockFrame*>(FrameWindow::fromHandle(mini));
            m && m->dockBar()->dockedCount() == 0)
          DestroyWindow(mini);
      if (it != list->end()) list->erase(it);
      frame->recalcLayout();
    }
    if (controlId == -1) list->clear();
  }
  if (controlId == -1) m_Entries.clear();
}

void DockingManager::ReopenDockedWindows(int controlId) {
  int openTransport = 0, openManagers = 0;
  for (const DockingEntry& e : m_Entries) {
    if (e.ClosingCount >= 0) continue;
    if (e.ControlID == DOCKID_TRANSPORT) ++openTransport;
    if (e.ControlID == DOCKID_MANAGER) ++openManagers;
  }
  const DockingServices& s = dockingServices();
  const bool all = controlId == -1;
  if (all ? DockingOptions.bTransport != 0 : controlId == DOCKID_TRANSPORT) {
    if (openTransport > 0 && !(s.isTransportConsoleOpen && s.isTransportConsoleOpen()) &&
        s.toggleTransportConsole)
      s.toggleTransportConsole();
  }
  if (all ? DockingOptions.bManager != 0 : controlId == DOCKID_MANAGER) {
    if (openManagers >= 1 && s.openManagerWindows) s.openManagerWindows(openManagers);
  }
  if (all ? DockingOptions.bVisu != 0 : controlId == DOCKID_VISUALISATION) {
    PrepareVisuSlots();
    if (MainSettings.VisualisationEnabled && s.reopenVisuWindows) s.reopenVisuWindows(1, 0, 2);
  }
}

void DockingManager::ReopenManagerWindows() {
  int open = 0;
  for (const DockingEntry& e : m_Entries)
    if (e.ControlID == DOCKID_MANAGER && e.ClosingCount < 0) ++open;
  const DockingServices& s = dockingServices();
  if (open >= 1 && s.openManagerWindows) s.openManagerWindows(open);
}

// ---------------------------------------------------------------------------
// Visualisation slots

void DockingManager::StoreVisuWindowPlacements() {
  int n = 0;
  for (DockingEntry& e : m_Entries) {
    if (e.ControlID != DOCKID_VISUALISATION) continue;
    const int slot = n++;
    if (slot >= 10 || e.ClosingCount >= 0) continue;
    CResizableDockingWindow* bar = FindDockingWindow(DOCKID_VISUALISATION, e.Idx);
    if (!bar) continue;
    Rect r;
    GetWindowRect(bar->hwnd(), &r);
    AnalyzerSettings& engine = AnalyzerTables.P[slot];
    engine.Left = e.VisuSettings.Left = r.left;
    engine.Top = e.VisuSettings.Top = r.top;
    engine.Right = e.VisuSettings.Right = r.right;
    engine.Bottom = e.VisuSettings.Bottom = r.bottom;
    m_VisuSlots[static_cast<size_t>(slot)] = e.VisuSettings;
  }
}

void DockingManager::HandOverVisuSlots() {
  for (int n = 0; n < 10; ++n)
    if (m_VisuSlots[static_cast<size_t>(n)].OsciType != -1)
      AnalyzerTables.P[n] = m_VisuSlots[static_cast<size_t>(n)];
}

bool DockingManager::PrepareVisuSlots() {
  const bool docking = DockingOptions.bVisu != 0;
  if (docking)
    for (auto& slot : AnalyzerTables.P) slot = DefaultDockedVisuSettings();
  bool open = false;
  int n = 0;
  for (const DockingEntry& e : m_Entries) {
    if (e.ControlID != DOCKID_VISUALISATION) continue;
    const int slot = n++;
    if (e.ClosingCount < 0) open = true;
    if (!docking || slot >= 10) continue;
    AnalyzerTables.P[slot] = e.VisuSettings;
    if (e.ClosingCount > 0) AnalyzerTables.P[slot].OsciFlags &= ~1;
  }
  MainSettings.VisualisationEnabled = open ? 1 : 0;
  return open;
}

// ---------------------------------------------------------------------------
// Arrangement memory

bool DockingManager::ItemOfBar(const ControlBar* bar, DockArrangementItem* item) {
  if (!bar) return false;
  const int id = static_cast<int>(bar->barId());
  HWND child = firstChild(bar);
  const DockingServices& s = dockingServices();
  const auto* docking = dynamic_cast<const CResizableDockingWindow*>(bar);
  switch (id) {
    case DOCKID_VISUALISATION: {
      int number = -1;
      if (!child || !s.visuWindowOf || !s.visuWindowOf(child, &number)) return false;
      *item = {id, number};
      return true;
    }
    case DOCKID_MANAGER: {
      if (!child) return false;
      int page = 0, number = s.managerNumber ? s.managerNumber(child, &page) : -1;
      if (number < 0 && docking) number = docking->m_nWindowKey;
      *item = {id, number};
      return true;
    }
    case DOCKID_TRANSPORT:
      if (!child) return false;
      *item = {id, -1};
      return true;
    default:
      *item = {id, -1};
      return true;
  }
}

DockArrangement DockingManager::LiveArrangement(const DockBar* dockBar,
                                                std::vector<int>* arrayIndex) {
  DockArrangement live;
  if (arrayIndex) arrayIndex->clear();
  if (!dockBar) return live;
  for (size_t i = 0; i < dockBar->arrBars.size(); ++i) {
    const void* p = dockBar->arrBars[i];
    DockArrangementItem item = kRowBreak;
    if (p && !DockBar::isPlaceholder(p) && !ItemOfBar(static_cast<const ControlBar*>(p), &item))
      continue;
    live.push_back(item);
    if (arrayIndex) arrayIndex->push_back(static_cast<int>(i));
  }
  return live;
}

void DockingManager::CaptureArrangement() {
  FrameWindow* frame = DockingMainFrame();
  if (!frame) return;
  for (int b = 0; b < 4; ++b) {
    DockArrangement& list = m_Arrangement[static_cast<size_t>(b)];
    const int dockId = DockBarIdOfArrangement(b);
    DockBar* dockBar = frame->dockBarOf(static_cast<UINT>(dockId));
    if (!dockBar) continue;
    const DockArrangement old = list;
    dockBar->normalize();
    DockArrangement now = LiveArrangement(dockBar);
    for (const DockArrangementItem& p : old) {
      if (p.nControlID != DOCKID_VISUALISATION && p.nControlID != DOCKID_MANAGER &&
          p.nControlID != DOCKID_TRANSPORT)
        continue;
      DockingEntry e = DockingEntry::Prepared(p.nControlID, p.nKey, 0);
      FindEntry(e);
      if (e.ControlID == 0 || e.IdDockBar != dockId || ArrangementContains(p, now)) continue;
      bool newRow = false;
      const int row = ChooseArrangementRow(p, now, old, &newRow);
      const int position = newRow ? 0 : PositionInRow(now, old, p, row);
      InsertIntoArrangement(p, now, row, position, newRow);
    }
    CleanArrangement(now);
    list = std::move(now);
  }
}

void DockingManager::DockAtRememberedPlace(CResizableDockingWindow* bar,
                                           const DockingEntry& entry) {
  FrameWindow* frame = DockingMainFrame();
  if (!frame || !bar || !bar->hwnd()) return;
  DockBar* dockBar = frame->dockBarOf(static_cast<UINT>(entry.IdDockBar));
  if (!dockBar) return;
  const DockArrangement& saved =
      m_Arrangement[static_cast<size_t>(ArrangementIndexOf(entry.IdDockBar))];
  dockBar->normalize();
  std::vector<void*> arr = dockBar->arrBars;
  int d = 0;
  bool newRow = true;
  const DockArrangementItem item{entry.ControlID, entry.Idx};
  auto at = std::find(saved.begin(), saved.end(), item);
  if (at != saved.end()) {
    std::vector<int> index;
    const DockArrangement live = LiveArrangement(dockBar, &index);
    // The nearest saved predecessor that is docked now.
    bool earlierRow = false;
    int anchor = -1;  // in the live list
    for (auto p = at; p != saved.begin();) {
      --p;
      if (p->isRowBreak()) {
        earlierRow = true;
        continue;
      }
      auto found = std::find(live.begin(), live.end(), *p);
      if (found != live.end()) {
        anchor = static_cast<int>(found - live.begin());
        break;
      }
    }
    if (anchor < 0) {
      d = 1;
    } else if (!earlierRow) {
      d = index[static_cast<size_t>(anchor)] + 1;
    } else {
      d = static_cast<int>(arr.size());
      for (size_t k = static_cast<size_t>(anchor) + 1; k < live.size(); ++k)
        if (live[k].isRowBreak()) {
          d = index[k] + 1;
          break;
        }
    }
    // A saved successor that is docked now says whether a row break lay
    // between.
    newRow = false;
    bool crossed = false;
    for (auto s = at + 1; s != saved.end(); ++s) {
      if (s->isRowBreak()) {
        crossed = true;
        continue;
      }
      if (ArrangementContains(*s, live)) {
        newRow = crossed;
        break;
      }
    }
  }
  const int size = static_cast<int>(arr.size());
  if (newRow) {
    // A new row may open at the array's very end (after the last row's
    // break), not on that break, where the bar would join the last row.
    d = std::clamp(d, 0, size);
    if (d >= size || arr[static_cast<size_t>(d)]) arr.insert(arr.begin() + d, nullptr);
  } else if (d >= size) {
    d = std::max(0, size - 1);
  }
  arr.insert(arr.begin() + d, bar);
  dockBar->placeControlBar(bar, std::move(arr), d);
}
