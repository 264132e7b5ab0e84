#include "app/CrashGuardDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/CrashGuard.h"
#include "core/FileNames.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Dialog.h"
#include "project/ProjectOpenSave.h"
#include "project/SaveComplete.h"

using namespace plat;

namespace {

// The list box messages the dialog uses (the system's numbers).
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_RESETCONTENT = 0x0184,
               LB_SETSEL = 0x0185, LB_GETSEL = 0x0187, LB_GETTEXT = 0x0189, LB_GETCOUNT = 0x018B,
               LB_GETSELCOUNT = 0x0190, LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A;
constexpr int kItemHeight = 14;

// A multiple-selection list of the dialog's projects: lines with item data,
// a click marks or unmarks a line.
class ProjectListBox : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case LB_ADDSTRING:
      case LB_INSERTSTRING: {
        Item item{reinterpret_cast<const char*>(lParam), 0, false};
        size_t at = items_.size();
        if (msg == LB_INSERTSTRING && static_cast<int>(wParam) >= 0 && wParam < items_.size())
          at = wParam;
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
        InvalidateRect(hwnd(), nullptr, true);
        return static_cast<LRESULT>(at);
      }
      case LB_RESETCONTENT:
        items_.clear();
        top_ = 0;
        InvalidateRect(hwnd(), nullptr, true);
        return 0;
      case LB_GETCOUNT:
        return static_cast<LRESULT>(items_.size());
      case LB_SETSEL:
        if (static_cast<int>(lParam) == -1) {
          for (Item& i : items_) i.selected = wParam != 0;
        } else if (lParam >= 0 && static_cast<size_t>(lParam) < items_.size()) {
          items_[static_cast<size_t>(lParam)].selected = wParam != 0;
        } else {
          return -1;
        }
        InvalidateRect(hwnd(), nullptr, true);
        return 0;
      case LB_GETSEL:
        return wParam < items_.size() ? (items_[wParam].selected ? 1 : 0) : -1;
      case LB_GETSELCOUNT: {
        LRESULT n = 0;
        for (const Item& i : items_) n += i.selected ? 1 : 0;
        return n;
      }
      case LB_GETTEXT:
        if (wParam >= items_.size()) return -1;
        if (lParam) {
          const std::string& t = items_[wParam].text;
          std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
        }
        return static_cast<LRESULT>(items_[wParam].text.size());
      case LB_GETITEMDATA:
        return wParam < items_.size() ? items_[wParam].data : -1;
      case LB_SETITEMDATA:
        if (wParam >= items_.size()) return -1;
        items_[wParam].data = lParam;
        return 0;
      case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
      case WM_MOUSEWHEEL: {
        // Three lines a notch; the last line stays at the bottom.
        Rect client;
        GetClientRect(hwnd(), &client);
        const int visible = std::max(1, client.height() / kItemHeight);
        const int most = std::max(0, static_cast<int>(items_.size()) - visible);
        const int notches = static_cast<int16_t>((wParam >> 16) & 0xFFFF) / 120;
        top_ = std::clamp(top_ - 3 * notches, 0, most);
        InvalidateRect(hwnd(), nullptr, true);
        return 0;
      }
      case WM_LBUTTONDOWN: {
        const int row = GET_Y_LPARAM(lParam) / kItemHeight + top_;
        if (row >= 0 && static_cast<size_t>(row) < items_.size()) {
          items_[static_cast<size_t>(row)].selected = !items_[static_cast<size_t>(row)].selected;
          InvalidateRect(hwnd(), nullptr, true);
        }
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        paint();
        return 0;
      default:
        return defaultProc(msg, wParam, lParam);
    }
  }

 private:
  struct Item {
    std::string text;
    LRESULT data;
    bool selected;
  };

  void paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd(), &ps);
    if (!dc) return;
    Rect client;
    GetClientRect(hwnd(), &client);
    const bool enabled = IsWindowEnabled(hwnd());
    HBRUSH background = CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    HBRUSH highlight = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
    FillRect(dc, &client, background);
    if (font_) SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = static_cast<size_t>(top_); i < items_.size(); ++i) {
      const int y = static_cast<int>(i) - top_;
      Rect row{client.left, y * kItemHeight, client.right, (y + 1) * kItemHeight};
      if (row.top >= client.bottom) break;
      const Item& item = items_[i];
      if (item.selected) FillRect(dc, &row, highlight);
      SetTextColor(dc, GetSysColor(item.selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      Rect text = row;
      text.left += 3;
      DrawText(dc, item.text, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    DeleteObject(background);
    DeleteObject(highlight);
    EndPaint(hwnd(), &ps);
  }

  std::vector<Item> items_;
  HFONT font_ = nullptr;
  int top_ = 0;  // the first line shown
};

std::string projectLine(ProjektInfo* p) {
  char joined[kPathBytes];
  JoinPath(p->pi_Path, p->pi_Name, joined);
  std::string line = std::string("   ") + joined;
  if (p->pi_Changes) line += " *";
  return line;
}

bool isMidiWave(const ProjektInfo* p) { return p->pi_Flags & 8; }

class CrashGuardDialog : public DialogBehavior {
 public:
  bool onInitDialog() override {
    list_ = GetDlgItem(hwnd(), kCrashGuardProjectList);
    if (list_) attachBehavior(list_, &listBox_);
    char line[1024];
    FormatFaultLine(line, sizeof line, nullptr, 0);
    SetDlgItemText(hwnd(), kCrashGuardFaultText, line);
    fill();
    return true;
  }

  void onOK() override { EndDialog(hwnd(), kCrashGuardQuit); }

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) {
      switch (static_cast<int>(wParam & 0xFFFF)) {
        case kCrashGuardGoOn:
          MessageBox(hwnd(),
                     LoadTextById(1036,
                                  "Warnung!\nMöglicherweise wurden interne Datenstrukturen "
                                  "zerstört und die Software läuft instabil."),
                     "Crash Guard", MB_OK | MB_ICONWARNING);
          EndDialog(hwnd(), kCrashGuardGoOn);
          return 0;
        case kCrashGuardSaveAs:
          saveMarked(false);
          return 0;
        case kCrashGuardSaveComplete:
          saveMarked(true);
          return 0;
        default:
          break;
      }
    }
    return DialogBehavior::windowProc(msg, wParam, lParam);
  }

 private:
  LRESULT send(UINT msg, WPARAM w = 0, LPARAM l = 0) {
    return list_ ? SendMessage(list_, msg, w, l) : -1;
  }

  void addGroup(const char* header, const std::vector<ProjektInfo*>& projects) {
    if (projects.empty()) return;
    send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(header));
    for (ProjektInfo* p : projects) {
      const std::string line = projectLine(p);
      const LRESULT at = send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
      send(LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(p));
    }
  }

  void fill() {
    send(LB_RESETCONTENT);
    try {
      std::vector<ProjektInfo*> vips, midi, ram, wav;
      if (SysBase) {
        for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n))
          vips.push_back(reinterpret_cast<ProjektInfo*>(n));
        for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
          auto* p = reinterpret_cast<ProjektInfo*>(n);
          if (isMidiWave(p))
            midi.push_back(p);
          else if (p->pi_Flags & kSiRam)
            ram.push_back(p);
          else
            wav.push_back(p);
        }
      }
      addGroup("(VIP)", vips);
      addGroup("(MIDI)", midi);
      addGroup("(RAP)", ram);
      addGroup("(WAV)", wav);
    } catch (...) {
      send(LB_RESETCONTENT);
      if (list_) EnableWindow(list_, false);
      EnableWindow(GetDlgItem(hwnd(), kCrashGuardSaveAs), false);
      EnableWindow(GetDlgItem(hwnd(), kCrashGuardSaveComplete), false);
    }
  }

  void saveMarked(bool complete) {
    std::vector<ProjektInfo*> marked;
    const LRESULT count = send(LB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i)
      if (send(LB_GETSEL, static_cast<WPARAM>(i)) > 0)
        if (auto* p = reinterpret_cast<ProjektInfo*>(send(LB_GETITEMDATA, static_cast<WPARAM>(i))))
          marked.push_back(p);
    if (marked.empty()) {
      MessageBox(hwnd(), "No project selected !", "Crash Guard", MB_OK);
      return;
    }
    for (ProjektInfo* p : marked) {
      try {
        if (p->pi_Kind == kProjektKindVip) {
          if (complete) {
            SaveCompleteVIP(p);  // SaveVipComplete
          } else {
            // Only the VIP file, through the temporary-file writer: the
            // audio files of the wave projects it plays stay as they are.
            SaveProjectAs(p, 1, nullptr, nullptr, 0, nullptr, 0);
          }
        } else if ((p->pi_State & kPiStatePlainFile) && !(p->pi_Flags & kSiDisk)) {
          // Saving a sound file project writes its pages back into the
          // sound file itself: after a fault that could spoil a good file.
          char text[kPathBytes + 64];
          std::snprintf(text, sizeof text, "The project '%s' cannot be saved here !", p->pi_Name);
          MessageBox(hwnd(), text, "Crash Guard", MB_OK);
        } else {
          // Under a new name through the temporary-file writer (a hard disk
          // project is copied), never over its own files in place.
          SaveProjectAs(p, 1, nullptr, nullptr, 0, nullptr, 0);
        }
      } catch (...) {
        char text[kPathBytes + 64];
        std::snprintf(text, sizeof text, "The project '%s' is damaged and cannot be saved !",
                      p->pi_Name);
        MessageBox(hwnd(), text, "Crash Guard", MB_OK);
      }
      fill();
    }
  }

  HWND list_ = nullptr;
  ProjectListBox listBox_;
};

}  // namespace

int RunCrashGuardDialog(HWND owner) {
  if (!findDialogTemplate(kCrashGuardDialogId)) loadDialogTemplates(programFolder() / "dialogs");
  CrashGuardDialog dialog;
  const int answer = DialogBoxById(kCrashGuardDialogId, owner, &dialog);
  if (answer < 0) log(LogLevel::Error, "the Crash Guard dialog cannot be shown");
  return answer;
}
