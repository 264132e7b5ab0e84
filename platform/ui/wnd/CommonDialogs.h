// Message boxes and the file dialog.
//
// MessageBox is a dialog window of the layer ("#32770"): a static text
// (control id 0xFFFF) and one push button per answer, each with the answer
// as its control id, run modally over the owner. The modal test hook
// (Dialog.h) answers it like any dialog: click a button (BM_CLICK) or end
// the dialog with an answer. Escape answers IDCANCEL where the box has a
// Cancel button, IDOK for an OK-only box, and nothing otherwise.
//
// The file dialog is Qt's own (non-native) file dialog, with the program's
// filter strings translated ("Text|*.a;*.b|" -> "Text (*.a *.b)").
//
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/wnd/Window.h"

class QFileDialog;

namespace plat {

// MessageBox types: buttons, icon, default button, modality.
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
               MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6, MB_TYPEMASK = 0xF,
               MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
               MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
               MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0, MB_DEFBUTTON1 = 0x0,
               MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFBUTTON4 = 0x300,
               MB_DEFMASK = 0xF00, MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000,
               MB_TASKMODAL = 0x2000, MB_HELP = 0x4000, MB_SETFOREGROUND = 0x10000,
               MB_TOPMOST = 0x40000;
constexpr int IDCLOSE = 8, IDHELP = 9, IDTRYAGAIN = 10, IDCONTINUE = 11;
// The control ids of the message text, a requester's check box and its
// first button (the others follow).
constexpr int kMessageBoxTextId = 0xFFFF, kRequesterCheckId = 0xFFFD,
              kFirstRequesterButtonId = 1000;

// The answer ids of a type's buttons, in order; empty for an unknown type.
std::vector<int> messageBoxButtons(UINT type);
// Shows the box modally and answers IDOK..IDCONTINUE; 0 when it cannot be
// shown (unknown type, no application), with a log line. owner may be null.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// A box with the given button texts (ids kFirstRequesterButtonId + index);
// answers the chosen index, -1 when closed without one (Escape does that
// too). With checkText a check box is shown; ticked receives its state.
int requesterBox(HWND owner, const std::string& text, const std::string& caption,
                 const std::vector<std::string>& buttons, int defaultButton, UINT iconType = 0,
                 const std::string* checkText = nullptr, bool* ticked = nullptr);

// "Description|*.a;*.b|Description|*.c|" to Qt's name filters; a trailing
// part without its pattern is dropped with a log line.
std::vector<std::string> translateFileFilter(const std::string& filter);

struct FileDialogRequest {
  enum class Mode { Open, OpenMultiple, Save, Folder };
  Mode mode = Mode::Open;
  HWND owner = nullptr;
  std::string title;
  std::string filter;   // the program's form, see translateFileFilter
  int filterIndex = 1;  // 1-based, as the program counts; 0 counts as 1
  std::filesystem::path initialFolder;
  std::string initialName;
  std::string defaultExtension;  // without the dot; added to saved names without one
  bool confirmOverwrite = true;  // Save
};

struct FileDialogAnswer {
  std::vector<std::filesystem::path> paths;  // empty when cancelled
  int filterIndex = 0;                       // 1-based, 0 when cancelled
};

FileDialogAnswer runFileDialog(const FileDialogRequest& request);

// Tests: called with the configured dialog instead of showing it; the hook
// selects (selectFile, selectNameFilter) and accepts or rejects. A dialog the
// hook leaves open counts as cancelled.
void setFileDialogTestHook(std::function<void(QFileDialog&)> hook);

}  // namespace plat
