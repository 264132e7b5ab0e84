// Command targets and their routing.
//
// A command target keeps a message map: command handlers and update
// handlers, each by id or by an inclusive id range (a range handler gets
// the id it was called for), and handlers of control notifications by
// (code, id). onCmdMsg is the routing step: the default looks in the
// target's own map; the kit's classes override it to pass a command on
// (view -> document -> MDI child -> frame -> application), and a program's
// override may look at a command before everything below it (a filter).
//
// An update request (CN_UPDATE_COMMAND_UI) carries a CommandUi, through
// which the handler enables, checks, radio-checks or renames the item. The
// caller of doUpdate decides what an item nobody answers becomes: menus and
// bars disable it. A command from a menu or an accelerator is first asked
// for its state the same way and dropped when it is disabled.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/frame/FrameDefs.h"
#include "platform/ui/wnd/Window.h"

namespace plat {

class CommandTarget;

// The item an update handler works on. This base records what the handler
// asked for; the menu, tool bar and status bar forms apply it to their item.
class CommandUi {
 public:
  explicit CommandUi(UINT id = 0) : id_(id) {}
  virtual ~CommandUi() = default;

  UINT id() const { return id_; }
  void setId(UINT id) { id_ = id; }
  // The menu and position for a menu item (null and the item's index
  // otherwise).
  HMENU menu() const { return menu_; }
  int index() const { return index_; }
  // The bar or window that holds the item, null for menus.
  HWND other() const { return other_; }

  virtual void enable(bool on = true);
  // 0 unchecked, 1 checked, 2 indeterminate.
  virtual void setCheck(int check = 1);
  virtual void setRadio(bool on = true);
  virtual void setText(const std::string& text);
  // Lets the request go on to the next target although this one answered.
  void continueRouting() { continueRouting_ = true; }

  // What the handler asked for (the base records everything).
  bool enabled() const { return enabled_; }
  int checked() const { return check_; }
  bool radio() const { return radio_; }
  const std::string& text() const { return text_; }
  bool enableChanged() const { return enableChanged_; }

  // Routes the request to target. When no handler answered and
  // disableIfNoHandler is set, the item is disabled. True when answered.
  bool doUpdate(CommandTarget* target, bool disableIfNoHandler);

 protected:
  UINT id_ = 0;
  HMENU menu_ = nullptr;
  int index_ = 0;
  HWND other_ = nullptr;
  bool enabled_ = true, radio_ = false, enableChanged_ = false, continueRouting_ = false;
  int check_ = 0;
  std::string text_;
  friend class CommandTarget;
};

// A menu item's form: enable, check and radio change the item's state;
// text replaces the item's text but keeps its shortcut part (after "\t")
// when the new text has none.
class MenuCommandUi : public CommandUi {
 public:
  MenuCommandUi(HMENU menu, int index);
  void enable(bool on = true) override;
  void setCheck(int check = 1) override;
  void setRadio(bool on = true) override;
  void setText(const std::string& text) override;
};

// Runs the update handlers of every item of popup (WM_INITMENUPOPUP): each
// command item is asked through target and disabled when nobody answers;
// separators and cascades are left alone. System menus are left alone too.
void updateMenuItems(HMENU popup, CommandTarget* target, bool autoMenuEnable = true);

class CommandTarget {
 public:
  using CommandFn = std::function<void()>;
  using RangeFn = std::function<void(UINT id)>;
  using UpdateFn = std::function<void(CommandUi&)>;

  CommandTarget() = default;
  CommandTarget(const CommandTarget&) = delete;
  CommandTarget& operator=(const CommandTarget&) = delete;
  virtual ~CommandTarget() = default;

  // The message map. A later entry for the same id replaces the earlier.
  void addCommand(UINT id, CommandFn fn);
  void addCommandRange(UINT first, UINT last, RangeFn fn);
  void addUpdate(UINT id, UpdateFn fn);
  void addUpdateRange(UINT first, UINT last, UpdateFn fn);
  // A control notification (WM_COMMAND with a code other than 0).
  void addNotify(UINT id, int code, CommandFn fn);

  // The routing step: code CN_COMMAND runs a command, CN_UPDATE_COMMAND_UI
  // (with ui) an update, other codes a notification. True when handled.
  virtual bool onCmdMsg(UINT id, int code, CommandUi* ui);

 protected:
  // This target's own map only.
  bool dispatchOwn(UINT id, int code, CommandUi* ui);

 private:
  struct Range {
    UINT first, last;
    RangeFn command;
    UpdateFn update;
  };
  std::map<UINT, CommandFn> commands_;
  std::map<UINT, UpdateFn> updates_;
  std::vector<Range> commandRanges_, updateRanges_;
  std::map<std::pair<int, UINT>, CommandFn> notifies_;
};

// The application's target, the last step of every frame's route (null:
// none).
void setAppCommandTarget(CommandTarget* target);
CommandTarget* appCommandTarget();

// A window with a message map: WM_COMMAND goes through onCmdMsg. A command
// from a menu or accelerator (lParam 0) is first asked for its state and
// dropped when it is disabled or nobody handles it.
class CommandWindow : public WindowBehavior, public CommandTarget {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // WM_COMMAND; true when handled.
  virtual bool onCommandMessage(WPARAM wParam, LPARAM lParam);
};

// True when the command is enabled for target: some handler answered the
// update request and did not disable it, or there is no update handler but
// a command handler (tested by routing an update that nobody may disable).
bool isCommandEnabled(CommandTarget* target, UINT id);

}  // namespace plat
