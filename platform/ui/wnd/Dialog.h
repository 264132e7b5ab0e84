// Dialogs: the dialog class procedure, dialog behaviours with modal loops
// that disable and re-enable their owner (WM_ENABLE), dialog templates in the
// program's own resource format and dialog units from font metrics.
//
// Template format (resources/dialogs/*.dlg), one statement per line, '#'
// starts a comment, strings in double quotes (\" and \\ escape), numbers
// decimal or 0x hex, style words may be joined with '|':
//
//   dialog <id> "<caption>"
//     rect <x> <y> <cx> <cy>          dialog units
//     style <word>                    e.g. 0x80C80080 (DS_SETFONT adds the font)
//     exstyle <word>
//     font <points> "<face>"
//     class "<name>"                  optional, default "#32770"
//     control "<class>" <id> "<text>" <style> <exstyle> <x> <y> <cx> <cy>
//   end
//
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/wnd/Window.h"

namespace plat {

// The dialog-object role: WM_INITDIALOG reaches onInitDialog, IDOK and
// IDCANCEL reach onOK and onCancel (which end the dialog).
class DialogBehavior : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // True lets the dialog put the focus on the first tab stop.
  virtual bool onInitDialog() { return true; }
  virtual void onOK();
  virtual void onCancel();
};

// Ends a dialog; a modal one returns result from its loop, a modeless one is
// hidden.
bool EndDialog(HWND dialog, int result);

// Runs a modal loop for a shown dialog: the owner is disabled (WM_ENABLE 0)
// for the loop and enabled again (WM_ENABLE 1) before the dialog goes; the
// dialog is destroyed afterwards. Returns the EndDialog result, -1 on a bad
// handle.
int runModalLoop(HWND dialog);
// Tests: called with each modal window once it is shown, inside its loop;
// whatever it does (send messages, EndDialog) runs before the loop returns.
// A dialog the hook leaves open ends with IDCANCEL.
void setModalTestHook(std::function<void(HWND)> hook);
bool hasModalTestHook();
// Runs a modal loop until done() is true: the test hook once, or a nested
// Qt event loop; the common core of dialogs, menus and message boxes.
void runNestedLoop(HWND window, const std::function<bool()>& done);

struct DialogItemTemplate {
  std::string className;
  int id = 0;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  Rect rect;  // x, y, right, bottom in dialog units
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  std::string className = "#32770";
  DWORD style = 0;
  DWORD exStyle = 0;
  Rect rect;  // dialog units
  int fontPoints = 0;
  std::string fontFace;
  std::vector<DialogItemTemplate> items;
};

// Parses every dialog of a template text; false with a message naming the
// line on error (nothing is added then).
bool parseDialogTemplates(const std::string& text, std::vector<DialogTemplate>* out,
                          std::string* error);
// Loads every *.dlg file of the folder into the registry; returns how many
// dialogs were added.
int loadDialogTemplates(const std::filesystem::path& folder);
bool addDialogTemplate(const DialogTemplate& t);
std::optional<DialogTemplate> findDialogTemplate(int id);
void clearDialogTemplates();

// The average character width and the height of a font (dialog base units).
Size dialogBaseUnits(HFONT font);
// Dialog units to pixels with the dialog's font.
bool MapDialogRect(HWND dialog, Rect* r);
Rect mapDialogUnits(const Rect& dlu, Size baseUnits);
// The font a template names (points at 96 dpi), owned by the layer.
HFONT dialogFont(int points, const std::string& face);

// Creates a dialog from a template: the window sized from its dialog units,
// its controls in template order with the dialog's font, WM_INITDIALOG
// (wParam the first tab stop, lParam initParam). Shown when the template
// style has WS_VISIBLE; DS_CENTER centres a top-level dialog in the screen's
// work area.
HWND CreateDialogIndirect(const DialogTemplate& t, HWND owner, WindowBehavior* behavior,
                          LPARAM initParam = 0);
HWND CreateDialogById(int id, HWND owner, WindowBehavior* behavior, LPARAM initParam = 0);
// Creates, shows and runs the dialog modally; -1 when it cannot be made.
int DialogBoxIndirect(const DialogTemplate& t, HWND owner, WindowBehavior* behavior,
                      LPARAM initParam = 0);
int DialogBoxById(int id, HWND owner, WindowBehavior* behavior, LPARAM initParam = 0);

}  // namespace plat
