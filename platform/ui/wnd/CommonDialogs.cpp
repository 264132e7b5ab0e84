// Message boxes on the layer's dialogs and the file dialog on Qt's.
#include "platform/ui/wnd/CommonDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <algorithm>

#include "platform/base/Log.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/wnd/Dialog.h"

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

class MessageBoxBehavior : public DialogBehavior {
 public:
  explicit MessageBoxBehavior(std::vector<int> buttons) : buttons_(std::move(buttons)) {}
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && (HIWORD(wParam) == BN_CLICKED)) {
      int id = static_cast<int>(LOWORD(wParam));
      bool has = std::find(buttons_.begin(), buttons_.end(), id) != buttons_.end();
      if (id == IDHELP) return 0;  // help is offered, not an answer
      if (has) {
        EndDialog(hwnd(), id);
      } else if (id == IDCANCEL && buttons_.size() == 1 && buttons_[0] == IDOK) {
        EndDialog(hwnd(), IDOK);  // Escape on an OK-only box
      }
      return 0;
    }
    if (msg == WM_CLOSE) {
      SendMessage(hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    }
    return DialogBehavior::windowProc(msg, wParam, lParam);
  }

 private:
  std::vector<int> buttons_;
};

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
  std::vector<int> buttons = messageBoxButtons(type);
  if (buttons.empty()) {
    log(LogLevel::Warning, "MessageBox: unknown type 0x%X", type);
    return 0;
  }
  if (owner && !IsWindow(owner)) {
    log(LogLevel::Warning, "MessageBox: the owner is not a window");
    owner = nullptr;
  }
  std::vector<int> shown = buttons;
  if (type & MB_HELP) shown.push_back(IDHELP);
  // Layout in pixels from the dialog font, then expressed in dialog units.
  HFONT font = dialogFont(8, "Tahoma");
  Size base = dialogBaseUnits(font);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font);
  Rect textRect{0, 0, 320, 0};
  DrawText(dc, text.empty() ? std::string(" ") : text, &textRect,
           DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_CALCRECT);
  DeleteDC(dc);
  auto toDluX = [&](int px) { return (px * 4 + base.cx - 1) / std::max(1, base.cx); };
  auto toDluY = [&](int px) { return (px * 8 + base.cy - 1) / std::max(1, base.cy); };
  const int margin = 7, buttonW = 50, buttonH = 14, gap = 4;
  int textW = toDluX(textRect.width()), textH = toDluY(textRect.height());
  int iconW = (type & MB_ICONMASK) ? 26 : 0;
  int rowW = static_cast<int>(shown.size()) * (buttonW + gap) - gap;
  int width = std::max(iconW + textW, rowW) + 2 * margin;
  int height = margin + std::max(textH, iconW ? 20 : 0) + margin + buttonH + margin;

  DialogTemplate t;
  t.caption = caption;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  if (type & MB_TOPMOST) t.exStyle |= WS_EX_TOPMOST;
  t.rect = {0, 0, width, height};
  t.fontPoints = 8;
  t.fontFace = "Tahoma";
  if (iconW) {
    // The icon stands as a text glyph: the layer has no icon resources.
    const char* glyph = (type & MB_ICONMASK) == MB_ICONQUESTION      ? "?"
                        : (type & MB_ICONMASK) == MB_ICONEXCLAMATION ? "!"
                        : (type & MB_ICONMASK) == MB_ICONHAND        ? "X"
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
  int defIndex = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (defIndex >= static_cast<int>(shown.size())) defIndex = 0;
  int x = (width - rowW) / 2, y = height - margin - buttonH;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    DWORD style = WS_VISIBLE | WS_TABSTOP |
                  (static_cast<int>(i) == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (i == 0) style |= WS_GROUP;
    t.items.push_back(
        {"Button", shown[i], buttonText(shown[i]), style, 0, {x, y, x + buttonW, y + buttonH}});
    x += buttonW + gap;
  }
  MessageBoxBehavior behavior(buttons);
  HWND dialog = CreateDialogIndirect(t, owner, &behavior);
  if (!dialog) {
    log(LogLevel::Warning, "MessageBox: the box could not be made");
    return 0;
  }
  SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(shown[static_cast<std::size_t>(defIndex)]),
              0);
  SetFocus(GetDlgItem(dialog, shown[static_cast<std::size_t>(defIndex)]));
  int result = runModalLoop(dialog);
  // A box closed without an answer gives what Escape would.
  if (result < 0) return 0;
  if (std::find(buttons.begin(), buttons.end(), result) == buttons.end())
    result = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end() ? IDCANCEL
                                                                                  : buttons.back();
  return result;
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
    HWND owner = GetAncestorTopLevel(request.owner);
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, false);
    accepted = dialog.exec() == QDialog::Accepted;
    if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, true);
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
