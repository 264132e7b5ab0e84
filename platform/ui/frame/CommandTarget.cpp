#include "platform/ui/frame/CommandTarget.h"

#include "platform/ui/wnd/Menu.h"

namespace plat {

namespace {
CommandTarget* g_appTarget = nullptr;

// The query form of a command (does a handler exist?): code CN_COMMAND with
// a CommandUi. Nothing runs; the answer is whether one would.
class HandlerQuery : public CommandUi {
 public:
  using CommandUi::CommandUi;
};
}  // namespace

void CommandUi::enable(bool on) {
  enabled_ = on;
  enableChanged_ = true;
}
void CommandUi::setCheck(int check) { check_ = check; }
void CommandUi::setRadio(bool on) {
  radio_ = on;
  check_ = on ? 1 : 0;
}
void CommandUi::setText(const std::string& text) { text_ = text; }

bool CommandUi::doUpdate(CommandTarget* target, bool disableIfNoHandler) {
  if (!target) {
    if (disableIfNoHandler) enable(false);
    return false;
  }
  enableChanged_ = false;
  continueRouting_ = false;
  bool answered = target->onCmdMsg(id_, CN_UPDATE_COMMAND_UI, this);
  if (disableIfNoHandler && !enableChanged_) {
    HandlerQuery query(id_);
    enable(target->onCmdMsg(id_, CN_COMMAND, &query));
  }
  return answered;
}

MenuCommandUi::MenuCommandUi(HMENU menu, int index) : CommandUi(GetMenuItemID(menu, index)) {
  menu_ = menu;
  index_ = index;
}

void MenuCommandUi::enable(bool on) {
  CommandUi::enable(on);
  EnableMenuItem(menu_, static_cast<UINT>(index_), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void MenuCommandUi::setCheck(int check) {
  CommandUi::setCheck(check);
  MENUITEMINFO info;
  info.fMask = MIIM_FTYPE;
  if (GetMenuItemInfo(menu_, static_cast<UINT>(index_), true, &info) &&
      (info.fType & MFT_RADIOCHECK)) {
    info.fType &= ~MFT_RADIOCHECK;
    SetMenuItemInfo(menu_, static_cast<UINT>(index_), true, &info);
  }
  CheckMenuItem(menu_, static_cast<UINT>(index_),
                MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

void MenuCommandUi::setRadio(bool on) {
  CommandUi::setRadio(on);
  MENUITEMINFO info;
  info.fMask = MIIM_FTYPE;
  if (GetMenuItemInfo(menu_, static_cast<UINT>(index_), true, &info)) {
    info.fType |= MFT_RADIOCHECK;
    SetMenuItemInfo(menu_, static_cast<UINT>(index_), true, &info);
  }
  CheckMenuItem(menu_, static_cast<UINT>(index_), MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
}

void MenuCommandUi::setText(const std::string& text) {
  CommandUi::setText(text);
  std::string next = text;
  if (next.find('\t') == std::string::npos) {
    std::string old = menuString(menu_, static_cast<UINT>(index_), MF_BYPOSITION);
    if (auto tab = old.find('\t'); tab != std::string::npos) next += old.substr(tab);
  }
  UINT state = GetMenuState(menu_, static_cast<UINT>(index_), MF_BYPOSITION);
  ModifyMenu(menu_, static_cast<UINT>(index_),
             MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)), id_,
             next);
}

void updateMenuItems(HMENU popup, CommandTarget* target, bool autoMenuEnable) {
  // The count is read at each step: an update may add items (the recent
  // files) that are updated in turn.
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
    if (state == 0xFFFFFFFFu || (state & MF_SEPARATOR) || GetSubMenu(popup, i)) continue;
    UINT id = GetMenuItemID(popup, i);
    if (id == 0 || id == 0xFFFFFFFFu) continue;
    MenuCommandUi ui(popup, i);
    // The frame's own commands on system menus are not the program's.
    if (id >= 0xF000) continue;
    ui.doUpdate(target, autoMenuEnable);
  }
}

void CommandTarget::addCommand(UINT id, CommandFn fn) { commands_[id] = std::move(fn); }
void CommandTarget::addCommandRange(UINT first, UINT last, RangeFn fn) {
  commandRanges_.push_back({first, last, std::move(fn), nullptr});
}
void CommandTarget::addUpdate(UINT id, UpdateFn fn) { updates_[id] = std::move(fn); }
void CommandTarget::addUpdateRange(UINT first, UINT last, UpdateFn fn) {
  updateRanges_.push_back({first, last, nullptr, std::move(fn)});
}
void CommandTarget::addNotify(UINT id, int code, CommandFn fn) {
  notifies_[{code, id}] = std::move(fn);
}

bool CommandTarget::onCmdMsg(UINT id, int code, CommandUi* ui) { return dispatchOwn(id, code, ui); }

bool CommandTarget::dispatchOwn(UINT id, int code, CommandUi* ui) {
  if (code == CN_UPDATE_COMMAND_UI) {
    if (!ui) return false;
    auto run = [ui](const UpdateFn& fn) {
      ui->continueRouting_ = false;
      fn(*ui);
      return !ui->continueRouting_;
    };
    if (auto it = updates_.find(id); it != updates_.end()) return run(it->second);
    for (auto r = updateRanges_.rbegin(); r != updateRanges_.rend(); ++r)
      if (id >= r->first && id <= r->last) return run(r->update);
    return false;
  }
  if (code == CN_COMMAND) {
    const bool query = ui != nullptr;
    if (auto it = commands_.find(id); it != commands_.end()) {
      if (!query) it->second();
      return true;
    }
    for (auto r = commandRanges_.rbegin(); r != commandRanges_.rend(); ++r)
      if (id >= r->first && id <= r->last) {
        if (!query) r->command(id);
        return true;
      }
    return false;
  }
  if (auto it = notifies_.find({code, id}); it != notifies_.end()) {
    if (!ui) it->second();
    return true;
  }
  return false;
}

void setAppCommandTarget(CommandTarget* target) { g_appTarget = target; }
CommandTarget* appCommandTarget() { return g_appTarget; }

bool isCommandEnabled(CommandTarget* target, UINT id) {
  CommandUi state(id);
  state.doUpdate(target, true);
  return state.enabled();
}

LRESULT CommandWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && onCommandMessage(wParam, lParam)) return 0;
  return defaultProc(msg, wParam, lParam);
}

bool CommandWindow::onCommandMessage(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  int code = static_cast<std::int16_t>(HIWORD(wParam));
  HWND control = reinterpret_cast<HWND>(lParam);
  if (control) {
    // A control's notification is offered to the control first.
    if (WindowBehavior* b = behaviorFromHandle(control)) {
      LRESULT result = 0;
      if (b->onChildNotify(WM_COMMAND, wParam, lParam, &result)) return true;
    }
  } else {
    // Menus and accelerators (code 0 or 1): a disabled command is dropped.
    if (!isCommandEnabled(this, id)) return true;
    code = CN_COMMAND;
  }
  return onCmdMsg(id, code, nullptr);
}

}  // namespace plat
