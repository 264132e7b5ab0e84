// The frame kit's test frame: an MDI frame with a menu bar, a document
// template whose children each hold a view of a document, and a recorder of
// which level of the command route answered.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/frame/MdiWindows.h"
#include "platform/ui/frame/MenuBar.h"
#include "platform/ui/frame/MultiDocTemplate.h"
#include "platform/ui/frame/StatusBar.h"
#include "platform/ui/frame/ToolBar.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

namespace plat::testing {

constexpr UINT kFrameResource = 128, kDocResource = 129;
constexpr UINT kCmdOpen = 57601, kCmdViewOnly = 40001, kCmdDocAndUp = 40002, kCmdChildAndUp = 40003,
               kCmdFrameAndApp = 40004, kCmdAppOnly = 40005, kCmdNobody = 40006,
               kCmdFiltered = 40007, kCmdChecked = 40008;

inline const char* kFrameMenus = R"(
title 128 Tonehall
menu 128 TestFrame
  popup &File
    item 57600 &New\tCtrl+N
    item 57601 &Open...\tCtrl+O
    separator
    item 57616 Recent File
    separator
    item 57665 E&xit
  end
  popup &Edit
    item 40001 &View only
    item 40002 &Document
    item 40003 &Child
    item 40004 F&rame
    item 40005 &Application
    item 40006 &Nobody
    item 40008 C&hecked\tF5
  end
  popup &Window
    item 57650 &Cascade
    item 57651 &Tile
  end
end
accelerators 128
  57600 Ctrl+N
  40008 F5
end
title 40001 View only
title 40005 Application\nRun in the application
title 57345 Ready
title 59137 CAP
title 59138 NUM
title 129 Song
menu 129 SongFrame
  popup &File
    item 57600 &New
    item 57665 E&xit
  end
  popup &Song
    item 40001 &View only
    item 34600 &Preset 1
    item 36399 P&reset last
  end
  popup &Window
    item 57650 &Cascade
  end
end
)";

// The levels of the route write what ran into one trace.
struct RouteTrace {
  std::vector<std::string> ran;
};

class TestApp : public CommandTarget {
 public:
  explicit TestApp(RouteTrace* t) : trace(t) {
    for (UINT id : {kCmdFrameAndApp, kCmdAppOnly, kCmdOpen, kCmdDocAndUp})
      addCommand(id, [this, id] { trace->ran.push_back("app " + std::to_string(id)); });
  }
  // The application passes what it does not handle to its documents.
  bool onCmdMsg(UINT id, int code, CommandUi* ui) override {
    return CommandTarget::onCmdMsg(id, code, ui) || (next && next->onCmdMsg(id, code, ui));
  }
  RouteTrace* trace;
  CommandTarget* next = nullptr;
};

class TestDocument : public Document {
 public:
  explicit TestDocument(RouteTrace* t) : trace(t) {
    for (UINT id : {kCmdDocAndUp})
      addCommand(id, [this, id] { trace->ran.push_back("document " + std::to_string(id)); });
    addCommandRange(34600, 36399,
                    [this](UINT id) { trace->ran.push_back("range " + std::to_string(id)); });
  }
  // A song file opens when it exists; nothing is written.
  bool onOpenDocument(const std::string& path) override {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
  }
  RouteTrace* trace;
};

class TestView : public View {
 public:
  explicit TestView(RouteTrace* t) : trace(t) {
    addCommand(kCmdViewOnly,
               [this] { trace->ran.push_back("view " + std::to_string(kCmdViewOnly)); });
    addCommand(kCmdChecked, [this] { trace->ran.push_back("view checked"); });
    addUpdate(kCmdChecked, [this](CommandUi& ui) {
      ++updates;
      ui.setCheck(1);
      ui.setText("C&hecked now");
    });
  }
  void onDraw(HDC dc) override {
    Rect r;
    GetClientRect(hwnd(), &r);
    dc->fillSolidRect(r, 0x00F0F0F0);
    SetBkMode(dc, TRANSPARENT);
    std::string t = document() ? document()->title() : "";
    Rect text{8, 8, r.right, 30};
    DrawText(dc, t, &text, DT_LEFT | DT_SINGLELINE);
  }
  RouteTrace* trace;
  int updates = 0;
};

class TestChild : public MdiChildWindow {
 public:
  explicit TestChild(RouteTrace* t) : trace(t) {
    for (UINT id : {kCmdDocAndUp, kCmdChildAndUp})
      addCommand(id, [this, id] { trace->ran.push_back("child " + std::to_string(id)); });
  }
  RouteTrace* trace;
};

class TestFrame : public MdiFrameWindow {
 public:
  explicit TestFrame(RouteTrace* t) : trace(t) {
    windowMenuPosition = 2;
    for (UINT id : {kCmdDocAndUp, kCmdChildAndUp, kCmdFrameAndApp})
      addCommand(id, [this, id] { trace->ran.push_back("frame " + std::to_string(id)); });
  }
  // The frame looks at every command before its route: it swallows one.
  bool onCmdMsg(UINT id, int code, CommandUi* ui) override {
    if (id == kCmdFiltered) {
      if (code == CN_COMMAND && !ui) trace->ran.push_back("frame filter");
      return true;
    }
    return MdiFrameWindow::onCmdMsg(id, code, ui);
  }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_INITMENUPOPUP) ++initMenuPopups;
    if (msg == WM_INITMENU) ++initMenus;
    if (msg == WM_NOTIFY) {
      auto* nm = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
      if (nm && nm->hdr.code == NM_CUSTOMDRAW) {
        drawStages.push_back({nm->hdr.idFrom, nm->dwDrawStage});
        if (nm->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (nm->dwDrawStage == CDDS_ITEMPREPAINT && nm->dwItemSpec == kCmdAppOnly) {
          // The owner draws this one button itself.
          nm->hdc->fillSolidRect(nm->rc, 0x000000C0);
          return CDRF_SKIPDEFAULT;
        }
        return CDRF_DODEFAULT;
      }
    }
    if (msg == WM_DROPFILES) {
      HDROP d = reinterpret_cast<HDROP>(wParam);
      Point p;
      dropInClient = DragQueryPoint(d, &p);
      dropPoint = p;
      UINT n = DragQueryFile(d, 0xFFFFFFFFu, nullptr, 0);
      for (UINT i = 0; i < n; ++i) dropped.push_back(dragQueryFile(d, i));
    }
    return MdiFrameWindow::windowProc(msg, wParam, lParam);
  }
  RouteTrace* trace;
  int initMenuPopups = 0, initMenus = 0;
  std::vector<std::pair<UINT_PTR, DWORD>> drawStages;  // bar id, stage
  std::vector<std::string> dropped;
  Point dropPoint;
  bool dropInClient = false;
};

constexpr UINT kBarA = 0xE800, kBarB = 0xE803, kIndicatorCaps = 59137, kIndicatorNum = 59138;

// A strip of six 16 x 15 pictures: coloured discs on the face colour.
inline std::unique_ptr<Bitmap> makeStrip(int count = 6) {
  auto strip = Bitmap::createCompatible(16 * count, 15);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip.get());
  dc->fillSolidRect({0, 0, 16 * count, 15}, GetSysColor(COLOR_BTNFACE));
  const ColorRef ink[] = {0x00B04020, 0x002080D0, 0x0030A040, 0x00A030A0, 0x0020A0C0, 0x00606060};
  for (int i = 0; i < count; ++i) {
    HBRUSH b = CreateSolidBrush(ink[i % 6]);
    HGDIOBJ ob = SelectObject(dc, b);
    Ellipse(dc, i * 16 + 2, 1, i * 16 + 14, 13);
    SelectObject(dc, ob);
    DeleteObject(b);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return strip;
}

// An MDI frame at (0, 0, 800, 600) with three songs.
class FrameKit : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWindowSystemForTesting();
    clearMenuResources();
    ASSERT_GT(loadMenuResourceText(kFrameMenus, "test"), 0);
    app_ = std::make_unique<TestApp>(&trace_);
    app_->next = &manager_;
    setAppCommandTarget(app_.get());
    frame_ = std::make_unique<TestFrame>(&trace_);
    Rect r{0, 0, 800, 600};
    ASSERT_TRUE(frame_->loadFrame(kFrameResource, WS_OVERLAPPEDWINDOW | WS_VISIBLE | FWS_ADDTOTITLE,
                                  nullptr, &r));
    DragAcceptFiles(frame_->hwnd(), true);
    songs_ = std::make_unique<MultiDocTemplate>(
        kDocResource, [this] { return std::make_unique<TestDocument>(&trace_); },
        [this] { return std::make_unique<TestChild>(&trace_); },
        [this] {
          auto v = std::make_unique<TestView>(&trace_);
          views_.push_back(v.get());
          return v;
        });
    songs_->setMainFrame(frame_.get());
    manager_.addTemplate(songs_.get());
    manager_.setRecentFileList(&recent_);
    pumpMessages();
  }
  void TearDown() override {
    setMenuTestHook(nullptr);
    setAppCommandTarget(nullptr);
    songs_.reset();
    frame_.reset();
    resetWindowSystemForTesting();
    clearMenuResources();
  }
  // Three songs: the first minimised, the third (active) maximised.
  void openThree() {
    for (int i = 0; i < 3; ++i) docs_.push_back(songs_->openDocumentFile(nullptr));
    for (Document* d : docs_) ASSERT_NE(d, nullptr);
    child(0)->mdiActivate();
    SendMessage(child(0)->hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    child(2)->mdiActivate();
    child(2)->mdiMaximize();
    pumpMessages();
  }
  // A status bar of three panes and two tool bars in the top row.
  void addBars(FrameWindow* frame, StatusBar* status, ToolBar* a, ToolBar* b, HBITMAP strip) {
    ASSERT_TRUE(status->create(frame));
    ASSERT_TRUE(status->setIndicators({ID_SEPARATOR, kIndicatorCaps, kIndicatorNum}));
    status->setPaneStyle(0, SBPS_STRETCH | SBPS_NOBORDERS);
    frame->enableDocking(CBRS_ALIGN_ANY);
    for (ToolBar* t : {a, b}) {
      ASSERT_TRUE(t->create(frame, CBRS_TOP | CBRS_GRIPPER | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                            t == a ? kBarA : kBarB));
      t->setBitmap(strip);
      SetWindowText(t->hwnd(), t == a ? "Edit" : "Route");
      t->enableDocking(CBRS_ALIGN_ANY);
    }
    a->setButtons({kCmdViewOnly, kCmdNobody, ID_SEPARATOR, kCmdChecked, kCmdAppOnly});
    b->setButtons({kCmdFrameAndApp, ID_SEPARATOR, kCmdDocAndUp, kCmdChildAndUp});
    frame->dockControlBar(a, AFX_IDW_DOCKBAR_TOP);
    Rect ra;
    GetWindowRect(a->hwnd(), &ra);
    Rect rb{ra.right + 1, ra.top, ra.right + 60, ra.bottom};
    frame->dockControlBar(b, AFX_IDW_DOCKBAR_TOP, &rb);
  }
  MdiChildWindow* child(int i) { return songs_->frameOf(docs_[static_cast<std::size_t>(i)]); }
  // Input as the host delivers it: the pre-translate chain, then dispatch.
  static void input(HWND target, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = target;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    deliverMessage(&m);
    pumpMessages();
  }
  void command(UINT id) {
    SendMessage(frame_->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
  }

  RouteTrace trace_;
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<TestFrame> frame_;
  std::unique_ptr<MultiDocTemplate> songs_;
  DocumentManager manager_;
  RecentFileList recent_;
  std::vector<Document*> docs_;
  std::vector<TestView*> views_;
};

}  // namespace plat::testing
