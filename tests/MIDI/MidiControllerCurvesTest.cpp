// Controller events as curve points, and controllers sent at once.
#include "MIDI/MidiControllerCurves.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <vector>

#include "MIDI/MidiPortTables.h"
#include "arranger/model/CurvePoints.h"
#include "core/ShellHooks.h"
#include "core/TrackCurves.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiIn.h"
#include "tests/MIDI/MidiTestProject.h"

namespace {

uint32_t Controller(int channel, int controller, int value) {
  return 0xB0u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(controller) << 8 |
         static_cast<uint32_t>(value) << 16;
}

std::vector<std::pair<int64_t, float>> pointsOf(const RubberCurve* curve) {
  std::vector<std::pair<int64_t, float>> points;
  if (!curve) return points;
  for (ListNode* n = ListFirst(const_cast<ListHead*>(&curve->rc_Points)); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<RubberListEntry*>(n);
    points.emplace_back(p->rle_Position, p->rle_Value);
  }
  return points;
}

struct CurvesFixture : ::testing::Test {
  MidiSource source;
  MidiVip vip{1};
  SampleInfo* track = vip.tracks[0];
  RubberCurve* curve(int controller, int channelFrom1) {
    return GetTrackRubberCurve(track, MidiControllerCurveId(controller, channelFrom1), 0);
  }
};

TEST_F(CurvesFixture, ControllerBecomesAPointOnTheCurveOfItsChannel) {
  source.set({NoteEvent(0.5, Controller(2, 7, 100)), NoteEvent(0.6, NoteOn(2, 60, 100)),
              NoteEvent(1.0, Controller(2, 7, 0)), NoteEvent(1.5, Controller(0, 10, 127))});
  PlayListEntry* object = vip.add(0, source.p, 44100, 44100 * 5, 4410);
  ASSERT_EQ(ConvertControllersToCurves(vip.vip, object, 0), 3);
  RubberCurve* volume = curve(7, 3);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->rc_Id, 0x20000307);
  EXPECT_EQ(volume->rc_Flags & (kCurveActive | kCurveVisible), kCurveActive | kCurveVisible);
  // position = ms x rate / 1000 + start - source offset
  const std::vector<std::pair<int64_t, float>> expected = {{22050 + 44100 - 4410, 18432.0f},
                                                           {44100 + 44100 - 4410, -32768.0f}};
  EXPECT_EQ(pointsOf(volume), expected);
  EXPECT_EQ(pointsOf(curve(10, 1)),
            (std::vector<std::pair<int64_t, float>>{{66150 + 39690, 32256.0f}}));
  EXPECT_EQ(curve(7, 2), nullptr);
  ASSERT_NE(object->ple_MidiMap, nullptr);
  EXPECT_TRUE(object->ple_MidiMap->mapFlags & kObjectMapControllersAsCurves);
}

TEST_F(CurvesFixture, ConvertingAgainReplacesTheObjectsSpanOnly) {
  source.set({NoteEvent(0.5, Controller(2, 7, 100))});
  PlayListEntry* object = vip.add(0, source.p, 44100, 88200);
  ASSERT_EQ(ConvertControllersToCurves(vip.vip, object, 0), 1);
  RubberCurve* volume = curve(7, 3);
  ASSERT_NE(volume, nullptr);
  // Points of the curve outside the object stay.
  InsertRubberPointSorted(volume, 1000, 5.0f, 0, 0.0);
  InsertRubberPointSorted(volume, 100000, 6.0f, 0, 0.0);
  source.set({NoteEvent(0.25, Controller(2, 7, 64))});
  ASSERT_EQ(ConvertControllersToCurves(vip.vip, object, 0), 1);
  const std::vector<std::pair<int64_t, float>> expected = {
      {1000, 5.0f}, {44100 + 11025, 0.0f}, {100000, 6.0f}};
  EXPECT_EQ(pointsOf(volume), expected);
  EXPECT_EQ(track->si_CurveCount, 1);
}

TEST_F(CurvesFixture, NrpnSelectsAreConsumedOnlyWhenAsked) {
  const std::vector<MidiEvent> events = {
      NoteEvent(0.1, Controller(0, 99, 12)),   // not a select: a plain controller 99
      NoteEvent(0.2, Controller(0, 99, 127)),  // select pending
      NoteEvent(0.3, Controller(0, 98, 5)),    // NRPN 5 selected
      NoteEvent(0.4, Controller(0, 38, 40)),   // its data: controller 166
      NoteEvent(0.5, Controller(1, 38, 41)),   // another channel: plain 38
  };
  source.set(events);
  PlayListEntry* object = vip.add(0, source.p, 0, 44100);
  ASSERT_EQ(ConvertControllersToCurves(vip.vip, object, kConvertNrpn), 3);
  EXPECT_EQ(pointsOf(curve(99, 1)).size(), 1u);
  EXPECT_EQ(pointsOf(curve(99, 1))[0].second, (12 - 64) * 512.0f);
  EXPECT_EQ(curve(98, 1), nullptr);
  EXPECT_EQ(pointsOf(curve(kNrpnDataController, 1)).size(), 1u);
  EXPECT_EQ(curve(38, 1), nullptr);
  EXPECT_EQ(pointsOf(curve(38, 2)).size(), 1u);

  MidiVip plain{1};
  PlayListEntry* second = plain.add(0, source.p, 0, 44100);
  ASSERT_EQ(ConvertControllersToCurves(plain.vip, second, 0), 5);
  EXPECT_EQ(pointsOf(GetTrackRubberCurve(plain.tracks[0], MidiControllerCurveId(99, 1), 0)).size(),
            2u);
}

TEST_F(CurvesFixture, NothingWithoutSourceTrackOrEvents) {
  PlayListEntry* object = vip.add(0, source.p, 0, 44100);
  EXPECT_EQ(ConvertControllersToCurves(vip.vip, object, 0), 0);  // no events
  source.set({NoteEvent(0.1, Controller(0, 7, 1))});
  MidiVip other{1};
  EXPECT_EQ(ConvertControllersToCurves(other.vip, object, 0), 0);  // not its track
  EXPECT_EQ(ConvertControllersToCurves(vip.vip, nullptr, 0), 0);
  EXPECT_EQ(track->si_CurveCount, 0);
}

struct SysExCapture {
  std::mutex mutex;
  std::vector<uint32_t> messages;
  std::vector<uint8_t> sysEx;
};

void onInput(plat::HMIDIIN handle, uint32_t message, uintptr_t instance, uintptr_t param1,
             uintptr_t) {
  auto* c = reinterpret_cast<SysExCapture*>(instance);
  std::lock_guard lock(c->mutex);
  if (message == plat::MIM_DATA) c->messages.push_back(static_cast<uint32_t>(param1));
  if (message == plat::MIM_LONGDATA) {
    auto* h = reinterpret_cast<plat::MidiHeader*>(param1);
    c->sysEx.insert(c->sysEx.end(), h->data, h->data + h->bytesRecorded);
    if (h->bytesRecorded) plat::midiInAddBuffer(handle, h, sizeof *h);
  }
}

TEST(SendControllerNow, PlainAndTemplateMessagesReachTheLoopbackInput) {
  SetMidiDeviceNameSource(nullptr);
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  ScanMidiDevicesAtStart();
  SysExCapture capture;
  plat::HMIDIIN in = nullptr;
  ASSERT_EQ(
      plat::midiInOpen(&in, static_cast<uint32_t>(plat::findMidiInDevice(plat::kLoopbackInName)),
                       &onInput, reinterpret_cast<uintptr_t>(&capture), plat::CALLBACK_FUNCTION),
      0u);
  std::array<char, plat::kMidiSysExBlockSize> buffer{};
  plat::MidiHeader header;
  header.data = buffer.data();
  header.bufferLength = plat::kMidiSysExBlockSize;
  plat::midiInPrepareHeader(in, &header, sizeof header);
  plat::midiInAddBuffer(in, &header, sizeof header);
  ASSERT_EQ(plat::midiInStart(in), 0u);
  ASSERT_EQ(plat::initMidiDevice(0, 0), 0);
  plat::stopMidi();  // "now" events need no running timer

  EXPECT_EQ(SendControllerNow(0, 0x13, 0x87, 0x1FF, nullptr), 0);  // masked to 3, 7, 0x7F
  const uint8_t body[] = {0xF0, 0x43, 0x10, 0x00, 0x00, 0xF7};
  const SysExTemplate split{6, 3, kSysExTemplateSplit, body};
  EXPECT_EQ(SendControllerNow(0, 0, 7, 0x5A, &split), 0);
  const SysExTemplate whole{6, 4, 0, body};
  EXPECT_EQ(SendControllerNow(0, 0, 7, 0xDA, &whole), 0);
  // Bad input sends nothing.
  const SysExTemplate beyond{6, 6, 0, body};
  EXPECT_NE(SendControllerNow(0, 0, 7, 1, &beyond), 0);
  const SysExTemplate negative{6, -1, 0, body};
  EXPECT_NE(SendControllerNow(0, 0, 7, 1, &negative), 0);
  EXPECT_NE(SendControllerNow(1, 0, 7, 1, nullptr), 0);  // no such device
  EXPECT_NE(SendControllerNow(-1, 0, 7, 1, nullptr), 0);

  plat::closeMidiDevice(0, 0);
  plat::midiInReset(in);
  plat::midiInClose(in);
  EXPECT_EQ(capture.messages, (std::vector<uint32_t>{0x7F07B3}));
  const std::vector<uint8_t> expected = {0xF0, 0x43, 0x10, 0x05, 0x0A, 0xF7,
                                         0xF0, 0x43, 0x10, 0x00, 0x5A, 0xF7};
  EXPECT_EQ(capture.sysEx, expected);
}

}  // namespace

namespace {

struct EditorFrame : ShellHook {
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t w, intptr_t l) override {
    posted.push_back({window, message, w, l});
    return true;
  }
  WindowHandle MainFrame() override { return this; }
  uint32_t MainThreadId() override { return 0; }
  struct Post {
    WindowHandle window;
    uint32_t message;
    uintptr_t w;
    intptr_t l;
  };
  std::vector<Post> posted;
};

int gEditor = 0;
void* editorWindow() { return &gEditor; }
void* noEditor() { return nullptr; }

TEST(MidiInputToEditor, PostsPortMessageAndTimeOnlyWhileTheEditorExists) {
  EditorFrame frame;
  setShellHook(&frame);
  PostMidiInputToEditor(0x403C90, 1234, 2);  // no hook: nothing
  midiInputEditorHook().editorWindow = &noEditor;
  PostMidiInputToEditor(0x403C90, 1234, 2);
  midiInputEditorHook().editorWindow = &editorWindow;
  PostMidiInputToEditor(0x12403C90, 1234, 2);
  setShellHook(nullptr);
  midiInputEditorHook() = MidiInputEditorHook{};
  ASSERT_EQ(frame.posted.size(), 1u);
  EXPECT_EQ(frame.posted[0].window, &gEditor);
  EXPECT_EQ(frame.posted[0].message, 1173u);
  EXPECT_EQ(frame.posted[0].w, 0x02403C90u);
  EXPECT_EQ(frame.posted[0].l, 1234);
}

}  // namespace
