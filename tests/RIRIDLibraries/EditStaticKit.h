// The fixture of the static and edit checks: the dialog 9340 of
// resources/dialogs/EditFields.dlg on the skinned dialog base, shown on a
// manual message clock, with helpers to post input and save PNGs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"

namespace editkit {

constexpr unsigned kDialog = 9340;
constexpr int kLabel = 1101, kCaption = 1102, kEditA = 1201, kEditB = 1202, kEditC = 1203,
              kEditD = 1204, kEditE = 1205, kEditF = 1206, kMarquee = 1103;

// The dialog: records the WM_COMMAND codes of each control and the posted
// hover reports.
class Dialog : public CQV_BeautyDialog {
 public:
  Dialog() : CQV_BeautyDialog(kDialog, nullptr, 0) {}
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM w, plat::LPARAM l) override {
    if (msg == plat::WM_COMMAND && plat::LOWORD(w) >= 1100)
      commands.push_back({static_cast<int>(plat::LOWORD(w)), plat::HIWORD(w)});
    if (msg == WM_QVCONTROL_HOVER) hovers.push_back({w, l});
    return CQV_BeautyDialog::windowProc(msg, w, l);
  }
  // The codes one control sent.
  std::vector<unsigned> codesOf(int id) const {
    std::vector<unsigned> out;
    for (auto [i, code] : commands)
      if (i == id) out.push_back(code);
    return out;
  }
  std::vector<std::pair<int, unsigned>> commands;
  std::vector<std::pair<plat::WPARAM, plat::LPARAM>> hovers;
};

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    plat::clearDialogTemplates();
    ASSERT_GT(
        plat::loadDialogTemplates(std::filesystem::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"),
        0);
    dialog_ = std::make_unique<Dialog>();
    ASSERT_TRUE(dialog_->Create(kDialog, nullptr));
    plat::ShowWindow(dialog_->hwnd(), plat::SW_SHOW);
    plat::pumpMessages();
  }
  void TearDown() override {
    for (int vk : {plat::VK_CONTROL, plat::VK_SHIFT}) plat::setKeyStateForTesting(vk, false);
    SetControlHoverNotify(false);
    plat::resetWindowSystemForTesting();
    dialog_.reset();
    plat::setMessageClock(nullptr);
    plat::clearDialogTemplates();
  }
  plat::HWND dlg() const { return dialog_->hwnd(); }
  plat::HWND item(int id) const { return plat::GetDlgItem(dlg(), id); }
  // A key as the message loop delivers it: posted, pre-translated, dispatched.
  void key(plat::HWND w, unsigned vk) {
    plat::PostMessage(w, plat::WM_KEYDOWN, vk, 1);
    plat::pumpMessages();
  }
  void typed(plat::HWND w, const std::string& text) {
    for (char c : text) plat::PostMessage(w, plat::WM_CHAR, static_cast<unsigned char>(c), 1);
    plat::pumpMessages();
  }
  static plat::LPARAM at(int x, int y) { return plat::MAKELPARAM(x, y); }
  static std::string png(const std::string& name) {
    return (std::filesystem::current_path() / name).string();
  }
  static std::string skin(const std::string& file) {
    return std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/" + file;
  }
  plat::ManualClock clock_;
  std::unique_ptr<Dialog> dialog_;
};

}  // namespace editkit
