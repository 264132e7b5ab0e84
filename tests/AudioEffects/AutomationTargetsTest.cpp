// Automation targets: the EQ's, sends' and plug-ins' parameter names with
// their value texts, value conversions kept inside the automation range,
// and the display names of curves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AudioEffects/AutomationTargets.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/IAudioEffect.h"
#include "core/ProjectRecords.h"

namespace {

struct Targets : ::testing::Test {
  void SetUp() override {
    saved = automationTargetServices();
    gSelf = this;
    AutomationTargetServices& s = automationTargetServices();
    s = AutomationTargetServices{};
    s.sendCount = [](SampleInfo*) { return gSelf->sends; };
    s.sendDestinationName = [](ProjektInfo*, SampleInfo*, int send, char* out, int size) {
      if (send != 1) return false;
      std::snprintf(out, size, "Drums");
      return true;
    };
    s.sendLevel = [](SampleInfo*, int send) { return send == 0 ? 1234 : -32768; };
    s.plugin = [](ProjektInfo*, SampleInfo*, int code, PlayListEntry*) {
      return code == 130 ? gSelf->plugin : nullptr;
    };
    s.controllerName = [](int c) { return c == 7 ? "Volume" : ""; };
    project.pi_SampleRate = 44100;
  }
  void TearDown() override {
    automationTargetServices() = saved;
    if (plugin) plugin->Release(false);
  }
  std::string Text(int target, int index, int value) {
    char out[256] = "";
    last = GetAutomationParamText(&project, &track, target, index, out, nullptr, value);
    return out;
  }
  static Targets* gSelf;
  AutomationTargetServices saved;
  ProjektInfo project{};
  SampleInfo track{};
  int sends = 2;
  IAudioEffect* plugin = CreateAudioEffect(238, nullptr, 0, nullptr);
  int last = -1;
};
Targets* Targets::gSelf = nullptr;

TEST_F(Targets, EqAndSendTextsCarryTheirValues) {
  struct Case {
    int target, index, value;
    const char* text;
  };
  const Case cases[] = {
      {2, 5, 0, "Band 2 q 1.0"},
      {2, 12, 32767, "EQ Gain 20.0 dB"},
      {2, 0, -32768, "Band 1 dB -20.0 dB"},
      {2, 1, -32768, "Band 1 f 1 Hz"},
      {2, 4, 32767, "Band 2 f 22.1 kHz"},  // capped at half the rate
      {2, 10, 0, "Band 4 f 219 Hz"},
      {2, 12, kAutomationNoValue - 1, "EQ Gain"},
      {2, -1, 0, "EQ"},
      {73, 0, -32768, "AUX Send 1 -90.0 dB"},
      {73, 0, 32767, "AUX Send 1 -0.0 dB"},
      {73, 1, 0, "AUX Send 2 (-->Drums) -6.0 dB"},
      {73, -1, 0, "AUX Send"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.target, c.index, c.value), c.text) << c.target << "/" << c.index;
    EXPECT_EQ(last, 1) << c.text;
  }
  EXPECT_EQ(Text(99, 0, 0), "???");
  EXPECT_EQ(last, 0);
  EXPECT_EQ(Text(131, 0, 0), "???") << "an empty plug-in slot";
  EXPECT_EQ(last, 0);
}

TEST_F(Targets, ParameterCountsAndPluginTexts) {
  EXPECT_EQ(GetAutomationParamCount(&project, &track, 2, nullptr), 13);
  EXPECT_EQ(GetAutomationParamCount(&project, &track, 73, nullptr), 4) << "two sends report 4";
  sends = 6;
  EXPECT_EQ(GetAutomationParamCount(&project, &track, 73, nullptr), 6);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(GetAutomationParamCount(&project, &track, 130, nullptr),
            plugin->GetParameterCount(0, 0));
  EXPECT_EQ(GetAutomationParamCount(&project, &track, 131, nullptr), 0);
  EXPECT_EQ(GetAutomationParamCount(&project, &track, 50, nullptr), 0);
  EXPECT_EQ(Text(130, -1, 0), plugin->GetName());
  const std::string name = plugin->GetParameterNameByIndex(0, 0, 0);
  EXPECT_EQ(Text(130, 0, 32767), name + " 100.00 %");
  EXPECT_EQ(Text(130, 0, -32768), name + " 0.00 %");
}

TEST_F(Targets, ValuesStayInsideTheAutomationRange) {
  EXPECT_EQ(NormalisedToAutomationValue(1.0f), 32767) << "v = 1 would give 32768";
  EXPECT_EQ(NormalisedToAutomationValue(0.0f), -32768);
  EXPECT_EQ(NormalisedToAutomationValue(0.5f), 0);
  EXPECT_EQ(GetAutomationValue(&project, &track, 73, 0, 1.0f, nullptr), 32767);
  const float none = kAutomationNoValue - 10.0f;
  EXPECT_EQ(GetAutomationValue(&project, &track, 73, 0, none, nullptr), 1234);
  EXPECT_EQ(GetAutomationValue(&project, &track, 131, 0, none, nullptr), -32768);

  // A plug-in parameter written and read back through the automation value.
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(SetAutomationValue(&project, &track, 130, 0, 32767), 1);
  EXPECT_EQ(GetAutomationValue(&project, &track, 130, 0, none, nullptr), 32767);
  EXPECT_EQ(SetAutomationValue(&project, &track, 130, 0, -32768), 1);
  EXPECT_EQ(GetAutomationValue(&project, &track, 130, 0, none, nullptr), -32768);
  EXPECT_EQ(SetAutomationValue(&project, &track, 130, -1, 0), 0);
  EXPECT_EQ(SetAutomationValue(&project, &track, 2, 0, 0), 0) << "the EQ is not a plug-in";
  EXPECT_EQ(SetAutomationValue(&project, &track, 131, 0, 0), 0);
}

TEST_F(Targets, CurveDisplayNames) {
  struct Case {
    int id;
    int listed;
    const char* out;
    const char* out2;  // null: asked without out2
  };
  const Case cases[] = {
      {0, 1, " Volume", nullptr},
      {1, 1, " Pan", nullptr},
      {19, 1, " Surround", nullptr},
      {4095, 1, " Temp", nullptr},
      {17, 0, " Fade In", nullptr},
      {3, 0, " Fade Out (Normed)", nullptr},
      {15, 0, "Effect  15", nullptr},
      {77, 1, "Effect  77", nullptr},
      {0x10000000 | (2 << 16) | 5, 1,
       "EQ / "
       "  6: Band 2 q",
       nullptr},
      {0x10000000 | (2 << 16) | 5, 1, "EQ", "  6: Band 2 q"},
      {0x20000000 | (1 << 8) | 7, 1, "MIDI Ctrl /   7: Volume", nullptr},
      {0x20000000 | (3 << 8) | 7, 1, "MIDI Ctrl Ch 3", "  7: Volume"},
      {0x20000000 | 0x80 | 7, 1, "MIDI Ctrl /   7 Ch 0", nullptr},
      {0x20000000 | (1 << 8) | 9, 1, "MIDI Ctrl", "  9: ---"},
  };
  for (const Case& c : cases) {
    char out[256], out2[256];
    EXPECT_EQ(GetCurveDisplayName(&project, &track, nullptr, c.id, out, c.out2 ? out2 : nullptr),
              c.listed)
        << c.id;
    EXPECT_STREQ(out, c.out) << c.id;
    if (c.out2) {
      EXPECT_STREQ(out2, c.out2) << c.id;
    }
  }
  char out[256];
  EXPECT_EQ(GetCurveDisplayName(&project, &track, nullptr, -1, out, nullptr), 1);
  EXPECT_GT(std::strlen(out), 0u);
}

}  // namespace
