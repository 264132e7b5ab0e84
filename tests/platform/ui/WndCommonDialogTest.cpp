#include <gtest/gtest.h>

#include <QFileDialog>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Dialog.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class WndCommonDialog : public ::testing::Test {
 protected:
  void SetUp() override { resetWindowSystemForTesting(); }
  void TearDown() override {
    setModalTestHook(nullptr);
    setFileDialogTestHook(nullptr);
    resetWindowSystemForTesting();
  }
};

bool equalsButton(HWND h) { return className(h) == "Button"; }

// Presses a key in the box the way input does: through pre-translation.
void press(HWND box, unsigned vk) {
  MSG m;
  m.hwnd = GetFocus() ? GetFocus() : box;
  m.message = WM_KEYDOWN;
  m.wParam = vk;
  m.lParam = 1;
  if (!preTranslate(&m)) DispatchMessage(&m);
}

TEST_F(WndCommonDialog, MessageBoxButtonsAnswersAndEscape) {
  HWND owner =
      CreateWindowEx(0, "Static", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0);
  struct Case {
    UINT type;
    std::vector<int> buttons;  // shown, in order
    int defaultButton;
    int click;  // 0: Escape, -1: Return, -2: leave open
    int result;
  };
  const Case cases[] = {
      {MB_OK, {IDOK}, IDOK, IDOK, IDOK},
      {MB_OK, {IDOK}, IDOK, 0, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, -1, IDCANCEL},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, 0, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, IDNO, IDNO},
      {MB_YESNO, {IDYES, IDNO}, IDYES, -2, IDNO},  // closed unanswered
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDYES, IDYES},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, -1, IDRETRY},
      {MB_RETRYCANCEL | MB_HELP, {IDRETRY, IDCANCEL, IDHELP}, IDRETRY, IDCANCEL, IDCANCEL},
      {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL, IDCONTINUE, IDCONTINUE},
  };
  for (const Case& c : cases) {
    std::vector<int> seen;
    std::string text;
    int def = 0;
    bool ownerDisabled = false;
    setModalTestHook([&](HWND box) {
      ownerDisabled = !IsWindowEnabled(owner);
      text = dlgItemText(box, kMessageBoxTextId);
      EXPECT_EQ(windowText(box), "Caption");
      for (HWND child : childWindows(box))
        if (equalsButton(child)) seen.push_back(GetDlgCtrlID(child));
      def = LOWORD(static_cast<std::uint64_t>(SendMessage(box, DM_GETDEFID, 0, 0)));
      if (c.click > 0) {
        if (c.type & MB_HELP) SendMessage(GetDlgItem(box, IDHELP), BM_CLICK, 0, 0);
        SendMessage(GetDlgItem(box, c.click), BM_CLICK, 0, 0);
      } else if (c.click == 0) {
        press(box, VK_ESCAPE);
      } else if (c.click == -1) {
        press(box, VK_RETURN);
      }
    });
    EXPECT_EQ(MessageBox(owner, "Line one\nline two", "Caption", c.type), c.result) << c.type;
    EXPECT_EQ(text, "Line one\nline two");
    EXPECT_EQ(seen, c.buttons) << c.type;
    EXPECT_EQ(def, c.defaultButton) << c.type;
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
  setModalTestHook([](HWND) { ADD_FAILURE() << "shown"; });
  EXPECT_EQ(MessageBox(owner, "bad type", "", 0xE), 0);
}

TEST_F(WndCommonDialog, RequesterAnswersTheButtonIndexAndTheCheckBox) {
  const std::string check = "Do not ask again";
  struct Case {
    int click;  // button index, -1: Escape
    bool tick;
    int result;
  };
  for (const Case& c : {Case{2, true, 2}, Case{0, false, 0}, Case{-1, true, -1}}) {
    std::vector<std::string> texts;
    setModalTestHook([&](HWND box) {
      for (int i = 0; i < 3; ++i) texts.push_back(dlgItemText(box, kFirstRequesterButtonId + i));
      if (c.tick) SendMessage(GetDlgItem(box, kRequesterCheckId), BM_CLICK, 0, 0);
      if (c.click >= 0)
        SendMessage(GetDlgItem(box, kFirstRequesterButtonId + c.click), BM_CLICK, 0, 0);
      else
        press(box, VK_ESCAPE);
    });
    bool ticked = !c.tick;
    EXPECT_EQ(requesterBox(nullptr, "Keep?", "Q", {"Keep", "Drop", "Later"}, 1, 0, &check, &ticked),
              c.result);
    EXPECT_EQ(ticked, c.tick);
    EXPECT_EQ(texts, (std::vector<std::string>{"Keep", "Drop", "Later"}));
  }
}

TEST(FileFilter, TranslatesToQtNameFilters) {
  EXPECT_EQ(translateFileFilter("Text|*.a;*.b|"), (std::vector<std::string>{"Text (*.a *.b)"}));
  EXPECT_EQ(translateFileFilter("Waves (*.wav)|*.wav|All files|*.*"),
            (std::vector<std::string>{"Waves (*.wav)", "All files (*.*)"}));
  EXPECT_EQ(translateFileFilter("A|*.a; *.b ;|B|"),
            (std::vector<std::string>{"A (*.a *.b)"}));  // "B" has no patterns
  EXPECT_EQ(translateFileFilter("A|;|"), (std::vector<std::string>{"A (*)"}));
  EXPECT_EQ(translateFileFilter("Lonely"), std::vector<std::string>{});
  EXPECT_EQ(translateFileFilter(""), std::vector<std::string>{});
}

TEST_F(WndCommonDialog, FileDialogModesAnsweredByTheHook) {
  fs::path dir = fs::temp_directory_path() / ("wnd_filedlg_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  for (const char* n : {"a.txt", "b.txt", "c.wav"}) std::ofstream(dir / n) << "x";

  FileDialogRequest open;
  open.title = "Open";
  open.filter = "Text|*.txt|Waves|*.wav|";
  open.filterIndex = 2;
  open.initialFolder = dir;
  setFileDialogTestHook([&](QFileDialog& d) {
    EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(d.nameFilters(), (QStringList{"Text (*.txt)", "Waves (*.wav)"}));
    EXPECT_EQ(d.selectedNameFilter(), "Waves (*.wav)");
    EXPECT_EQ(d.windowTitle(), "Open");
    d.selectFile(QString::fromStdString((dir / "c.wav").string()));
    static_cast<QDialog&>(d).accept();
  });
  FileDialogAnswer a = runFileDialog(open);
  EXPECT_EQ(a.paths, std::vector<fs::path>{dir / "c.wav"});
  EXPECT_EQ(a.filterIndex, 2);

  FileDialogRequest many = open;
  many.mode = FileDialogRequest::Mode::OpenMultiple;
  many.filterIndex = 0;
  setFileDialogTestHook([&](QFileDialog& d) {
    EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(d.selectedNameFilter(), "Text (*.txt)");
    d.selectFile("\"a.txt\" \"b.txt\"");
    static_cast<QDialog&>(d).accept();
  });
  a = runFileDialog(many);
  std::sort(a.paths.begin(), a.paths.end());
  EXPECT_EQ(a.paths, (std::vector<fs::path>{dir / "a.txt", dir / "b.txt"}));
  EXPECT_EQ(a.filterIndex, 1);

  FileDialogRequest folder;
  folder.mode = FileDialogRequest::Mode::Folder;
  folder.initialFolder = dir;
  setFileDialogTestHook([&](QFileDialog& d) {
    EXPECT_EQ(d.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(d.testOption(QFileDialog::ShowDirsOnly));
    d.selectFile(QString::fromStdString((dir / "sub").string()));
    static_cast<QDialog&>(d).accept();
  });
  a = runFileDialog(folder);
  EXPECT_EQ(a.paths, std::vector<fs::path>{dir / "sub"});

  FileDialogRequest save = open;
  save.mode = FileDialogRequest::Mode::Save;
  save.defaultExtension = "txt";
  save.filterIndex = 1;
  setFileDialogTestHook([&](QFileDialog& d) {
    EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
    d.selectFile(QString::fromStdString((dir / "new").string()));
    static_cast<QDialog&>(d).accept();
  });
  a = runFileDialog(save);
  EXPECT_EQ(a.paths, std::vector<fs::path>{dir / "new.txt"});

  setFileDialogTestHook([&](QFileDialog& d) { d.reject(); });
  a = runFileDialog(open);
  EXPECT_TRUE(a.paths.empty());
  EXPECT_EQ(a.filterIndex, 0);
  setFileDialogTestHook([&](QFileDialog&) {});  // left open: cancelled
  EXPECT_TRUE(runFileDialog(open).paths.empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plat
