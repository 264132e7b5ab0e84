// The GUI library's knob mode follows the program's option bit after the
// settings are loaded.
#include <gtest/gtest.h>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "app/ShellSettings.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "tests/kit/TestKit.h"

namespace {

TEST(KnobModeSetting, FaderLikeKnobsSwitchTheRotaryDragOff) {
  testkit::TempDir dir;
  SetMainSettingsFilePath(dir / "corvadyne.ini");
  const auto saved = MainSettings.Flags4;
  for (bool faderLike : {true, false, true}) {
    uint32_t flags = static_cast<uint32_t>(saved) & ~0x40000200u;
    if (faderLike) flags |= 0x200u;
    MainSettings.Flags4 = flags;
    ShellSettingsAfterLoad();
    EXPECT_EQ(GetKnobMode(), faderLike ? 0 : 1);
  }
  MainSettings.Flags4 = saved;
  SetKnobMode(1);
  RecentFileList.clear();
  SetMainSettingsFilePath({});
}

}  // namespace
