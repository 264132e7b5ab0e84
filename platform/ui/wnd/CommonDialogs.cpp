// Message boxes on the layer's dialogs and the file dialog on Qt's.
#include "platform/ui/wnd/CommonDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <algorithm>

#include "platform/base/Log.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

const char* buttonText(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "&Abort";
    case IDRETRY:
      return "&Retry";
    case IDIGNORE:
      return "&Ignore";
    case IDYES:
      return "&Yes";
    case IDNO:
      return "&No";
    case IDHELP:
      return "Help";
    case IDTRYAGAIN:
      return "&Try Again";
    case IDCONTINUE:
      return "&Continue";
    default:
      return "";
  }
}

// A box of push buttons: the answers end it, Escape (IDCANCEL) gives
// escapeAnswer (0: Escape does nothing); the check box state is kept.
class ButtonBoxBehavior : public DialogBehavior {
 public:
  ButtonBoxBehavior(std::vector<int> answers, int escapeAnswer)
      : answers_(std::move(answers)), escape_(escapeAnswer) {}
  bool checked() const { return checked_; }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && (HIWORD(wParam) == BN_CLICKED)) {
      int id = static_cast<int>(LOWORD(wParam));
      if (std::find(answers_.begin(), answers_.end(), id) != answers_.end())
        EndDialog(hwnd(), id);
      else if (id == IDCANCEL && escape_)
        EndDialog(hwnd(), escape_);
      return 0;  // help and the check box are no answers
    }
    if (msg == WM_CLOSE) {
      SendMessage(hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    }
    if (msg == WM_DESTROY)
      if (HWND check = GetDlgItem(hwnd(), kRequesterCheckId))
        checked_ = SendMessage(check, BM_GETCHECK, 0, 0) != 0;
    return DialogBehavior::windowProc(msg, wParam, lParam);
  }

 private:
  std::vector<int> answers_;
  int escape_;
  bool checked_ = false;
};

struct BoxButton {
  int id;
  std::string text;
};

// Lays out and runs a box: icon glyph, text (id 0xFFFF), an optional check
// box, a centred row of buttons. Answers the dialog result, -1 when it
// could not be made.
int runButtonBox(HWND owner, const std::string& text, const std::string& caption,
                 const std::vector<BoxButton>& shown, int defIndex, UINT type,
                 const std::vector<int>& answers, int escapeAnswer, const std::string* checkText,
                 bool* ticked) {
  if (owner && !IsWindow(owner)) {
    log(LogLevel::Warning, "message box: the owner is not a window");
    owner = nullptr;
  }
  HFONT font = dialogFont(8, "Tahoma");
  Size base = dialogBaseUnits(font);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font);
  Rect textRect{0, 0, 320, 0};
  DrawText(dc, text.empty() ? std::string(" ") : text, &textRect,
           DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_CALCRECT);
  int buttonPx = 0;
  for (const BoxButton& b : shown) {
    Rect r{0, 0, 0, 0};
    DrawText(dc, b.text, &r, DT_SINGLELINE | DT_CALCRECT);
    buttonPx = std::max(buttonPx, r.width() + 16);
  }
  DeleteDC(dc);
  auto toDluX = [&](int px) { return (px * 4 + base.cx - 1) / std::max(1, base.cx); };
  auto toDluY = [&](int px) { return (px * 8 + base.cy - 1) / std::max(1, base.cy); };
  const int margin = 7, buttonH = 14, gap = 4, checkH = checkText ? 12 : 0;
  const int buttonW = std::max(50, toDluX(buttonPx));
  int textW = toDluX(textRect.width()), textH = toDluY(textRect.height());
  int iconW = (type & MB_ICONMASK) ? 26 : 0;
  int rowW = static_cast<int>(shown.size()) * (buttonW + gap) - gap;
  int width = std::max(iconW + textW, rowW) + 2 * margin;
  int height = margin + std::max(textH, iconW ? 20 : 0) + margin + checkH + buttonH + margin;

  DialogTemplate t;
  t.caption = caption;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  if (type & MB_TOPMOST) t.exStyle |= WS_EX_TOPMOST;
  t.rect = {0, 0, width, height};
  t.fontPoints = 8;
  t.fontFace = "Tahoma";
  if (iconW) {
    // The icon stands as a text glyph: the layer has no icon resources.
    UINT icon = type & MB_ICONMASK;
    const char* glyph = icon == MB_ICONQUESTION      ? "?"
                        : icon == MB_ICONEXCLAMATION ? "!"
                        : icon == MB_ICONHAND        ? "X"
                                                     : "i";
    t.items.push_back({"Static",
                       0xFFFE,
                       glyph,
                       WS_VISIBLE | SS_CENTER,
                       0,
                       {margin, margin, margin + 20, margin + 20}});
  }
  t.items.push_back({"Static",
                     kMessageBoxTextId,
                     text,
                     WS_VISIBLE | SS_LEFT,
                     0,
                     {margin + iconW, margin, margin + iconW + textW, margin + textH}});
  int y = height - margin - buttonH;
  if (checkText)
    t.items.push_back({"Button",
                       kRequesterCheckId,
                       *checkText,
                       WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                       0,
                       {margin, y - checkH, width - margin, y - 2}});
  if (defIndex < 0 || defIndex >= static_cast<int>(shown.size())) defIndex = 0;
  int x = (width - rowW) / 2;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    DWORD style = WS_VISIBLE | WS_TABSTOP |
                  (static_cast<int>(i) == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (i == 0) style |= WS_GROUP;
    t.items.push_back(
        {"Button", shown[i].id, shown[i].text, style, 0, {x, y, x + buttonW, y + buttonH}});
    x += buttonW + gap;
  }
  ButtonBoxBehavior behavior(answers, escapeAnswer);
  HWND dialog = CreateDialogIndirect(t, owner, &behavior);
  if (!dialog) {
    log(LogLevel::Warning, "message box: the box could not be made");
    return -1;
  }
  int defId = shown[static_cast<std::size_t>(defIndex)].id;
  SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(defId), 0);
  SetFocus(GetDlgItem(dialog, defId));
  int result = runModalLoop(dialog);
  if (ticked) *ticked = behavior.checked();
  return result;
}

}  // namespace

namespace {

std::function<void(QFileDialog&)>& fileHook() {
  static std::function<void(QFileDialog&)> hook;
  return hook;
}

}  // namespace

std::vector<int> messageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return {IDOK};
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {};
  }
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  std::vector<int> answers = messageBoxButtons(type);
  if (answers.empty()) {
    log(LogLevel::Warning, "MessageBox: unknown type 0x%X", type);
    return 0;
  }
  std::vector<BoxButton> shown;
  for (int id : answers) shown.push_back({id, buttonText(id)});
  if (type & MB_HELP) shown.push_back({IDHELP, buttonText(IDHELP)});
  bool hasCancel = std::find(answers.begin(), answers.end(), IDCANCEL) != answers.end();
  int escape = hasCancel ? IDCANCEL : answers.size() == 1 ? IDOK : 0;
  int result = runButtonBox(owner, text, caption, shown, static_cast<int>((type & MB_DEFMASK) >> 8),
                            type, answers, escape, nullptr, nullptr);
  if (result < 0) return 0;
  // A box closed without an answer gives what Escape would, or the last one.
  if (std::find(answers.begin(), answers.end(), result) == answers.end())
    result = escape ? escape : answers.back();
  return result;
}

int requesterBox(HWND owner, const std::string& text, const std::string& caption,
                 const std::vector<std::string>& buttons, int defaultButton, UINT iconType,
                 const std::string* checkText, bool* ticked) {
  if (ticked) *ticked = false;
  if (buttons.empty()) {
    log(LogLevel::Warning, "requesterBox: no buttons");
    return -1;
  }
  std::vector<BoxButton> shown;
  std::vector<int> answers;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    int id = kFirstRequesterButtonId + static_cast<int>(i);
    shown.push_back({id, buttons[i]});
    answers.push_back(id);
  }
  int result = runButtonBox(owner, text, caption, shown, defaultButton, iconType & MB_ICONMASK,
                            answers, IDCANCEL, checkText, ticked);
  if (result < kFirstRequesterButtonId ||
      result >= kFirstRequesterButtonId + static_cast<int>(buttons.size()))
    return -1;
  return result - kFirstRequesterButtonId;
}

std::vector<std::string> translateFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < filter.size()) {
    std::size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  if (parts.size() % 2) {
    log(LogLevel::Warning, "file filter: a description without patterns (\"%s\")",
        parts.back().c_str());
    parts.pop_back();
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns;
    std::size_t s = 0;
    const std::string& p = parts[i + 1];
    while (s <= p.size()) {
      std::size_t semi = p.find(';', s);
      if (semi == std::string::npos) semi = p.size();
      std::string one = p.substr(s, semi - s);
      one.erase(0, one.find_first_not_of(' '));
      one.erase(one.find_last_not_of(' ') + 1);
      if (!one.empty()) patterns += (patterns.empty() ? "" : " ") + one;
      s = semi + 1;
    }
    // Qt shows the patterns itself; drop a copy of them in the description.
    std::string description = parts[i];
    std::string shownCopy = " (" + p + ")";
    if (description.size() > shownCopy.size() &&
        description.compare(description.size() - shownCopy.size(), shownCopy.size(), shownCopy) ==
            0)
      description.erase(description.size() - shownCopy.size());
    out.push_back(description + " (" + (patterns.empty() ? "*" : patterns) + ")");
  }
  return out;
}

FileDialogAnswer runFileDialog(const FileDialogRequest& request) {
  FileDialogAnswer answer;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    log(LogLevel::Warning, "file dialog without an application");
    return answer;
  }
  QFileDialog dialog(hostWidget(GetAncestorTopLevel(request.owner)),
                     QString::fromStdString(request.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  using Mode = FileDialogRequest::Mode;
  switch (request.mode) {
    case Mode::Open:
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case Mode::OpenMultiple:
      dialog.setFileMode(QFileDialog::ExistingFiles);
      break;
    case Mode::Save:
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
      break;
    case Mode::Folder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  QStringList filters;
  for (const std::string& f : translateFileFilter(request.filter))
    filters << QString::fromStdString(f);
  if (request.mode != Mode::Folder && !filters.isEmpty()) {
    dialog.setNameFilters(filters);
    int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size()));
    dialog.selectNameFilter(filters[index - 1]);
  }
  if (!request.defaultExtension.empty())
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  if (!request.initialFolder.empty())
    dialog.setDirectory(QString::fromStdString(request.initialFolder.string()));
  if (!request.initialName.empty()) dialog.selectFile(QString::fromStdString(request.initialName));
  bool accepted;
  if (fileHook()) {
    auto hook = fileHook();
    hook(dialog);
    accepted = dialog.result() == QDialog::Accepted;
  } else {
    accepted = runWithOwnerDisabled(GetAncestorTopLevel(request.owner),
                                    [&dialog] { return dialog.exec() == QDialog::Accepted; });
  }
  if (!accepted) return answer;
  for (const QString& f : dialog.selectedFiles()) answer.paths.emplace_back(f.toStdString());
  if (answer.paths.empty()) return answer;
  int chosen = filters.indexOf(dialog.selectedNameFilter());
  answer.filterIndex = chosen < 0 ? 1 : chosen + 1;
  return answer;
}

void setFileDialogTestHook(std::function<void(QFileDialog&)> hook) { fileHook() = std::move(hook); }

}  // namespace plat
