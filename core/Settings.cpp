#include "core/Settings.h"

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/ProgramState.h"
#include "core/SystemBase.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Profile.h"

ProgramSettings MainSettings;
ProgramSettings MainSettingsSnapshot;
UsageCounters Usage;
std::vector<std::string> FormatFileDialogRecentDirs;
uint32_t ProgramRunTimeFlags = 0;

namespace {

SettingsHooks hooks;
bool mainLoaded = false;
bool scrubbingUpgraded = false;
int32_t loadedVersion = 0;
std::chrono::steady_clock::time_point loadTime;

constexpr double noClamp = 0.0;

// The news feed items while no online subsystem is installed.
std::vector<std::pair<int, int>> unownedNewsFeedItems;
std::vector<std::pair<int, int>>& newsFeedItems() {
  return hooks.newsFeedItemList ? hooks.newsFeedItemList() : unownedNewsFeedItems;
}

int hookOr(int (*f)(), int fallback) { return f ? f() : fallback; }

void copyText(char* out, int size, const std::string& text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// ---- Load hooks ------------------------------------------------------------

void beforeTimeWindow(ProgramSettings& s) {
  const int w = hookOr(hooks.desktopWorkAreaRight, 1920);
  s.TimeWindow[0] = w - 220;
  s.TimeWindow[2] = w - 10;
}
void afterScrubbing(ProgramSettings& s) {
  if (loadedVersion < 8290) {
    scrubbingUpgraded = true;
    s.ScrubbingMode = 7;
    s.ScrubbingSpeed = 0.25f;
  }
}
void afterObjectDef(ProgramSettings& s) {
  s.ObjectDef1 |= 0x400;
  s.ObjectDef2 |= 0x400;
}
void afterDrawModes(ProgramSettings&) {
  if (hooks.updateDrawModeSizes) hooks.updateDrawModeSizes();
}
void afterMouseMode(ProgramSettings& s) { s.MouseModeP = 1; }
void afterMaxBlock(ProgramSettings& s) {
  if (hooks.setPageLimit) hooks.setPageLimit(s.MaxBlockNumber);
}
void beforeBuffers(ProgramSettings& s) {
  if (s.OldVIPBufferAlignment != 0) {
    s.RamBuffer = 4000;
    s.TestBuffer = 1000;
    s.StudioBuffer = 4000;
    s.RealTimeBufferSize = 8000;
  }
}
void beforeFlags2(ProgramSettings& s) {
  if (hookOr(hooks.commonControlsVersion, 0) >= 471) s.Flags2 |= 0x8;
}
void afterFlags4(ProgramSettings& s) {
  uint32_t f = static_cast<uint32_t>(s.Flags4);
  if (loadedVersion < 8905) {
    f = (f & ~0x200000u) | 0x80100000u;
  } else if (f & 0x100000u) {
    f |= 0x80000000u;
  }
  s.Flags4 = static_cast<int32_t>(f);
}
void beforeObjectMode(ProgramSettings& s) {
  if (s.Flags2 & 1) s.ObjectMode = 64;
}
void afterObjectMode(ProgramSettings& s) {
  if (hooks.setDeviceLayerFlag400) hooks.setDeviceLayerFlag400((s.Flags2 & 0x2000000) ? 0 : 1);
  if (hooks.setLibraryMenuOption) hooks.setLibraryMenuOption((s.Flags4 & 0x200) ? 0 : 1);
  if (hooks.setAlphaBlendAllowed) hooks.setAlphaBlendAllowed((s.Flags6 & 0x20000000) ? 0 : 1);
  if (s.Flags3 & 2) ProgramRunTimeFlags |= 4;
}
void afterFlags(ProgramSettings& s) {
  s.Flags = static_cast<int32_t>((static_cast<uint32_t>(s.Flags) | 0x980u) & ~0x40u);
  if (hooks.recordFlagsLoaded)
    hooks.recordFlagsLoaded((s.Flags4 & 0x40) != 0, (s.Flags & 0x1000000) != 0);
}
void beforePreRollMillis(ProgramSettings& s) {
  s.PreRollMillis = static_cast<int32_t>(std::lround(s.PreRollSamples * 1000.0 / 44100.0));
}
void beforePostRollMillis(ProgramSettings& s) { s.PostRollMillis = s.PreRollMillis; }
void afterVideoHeight(ProgramSettings& s) {
  LoadColorSettings(&s, nullptr);
  LoadTimeDisplayLayout(nullptr);
}
void afterVisualisationEnabled(ProgramSettings&) {
  for (auto& r : AnalyzerTables.P) LoadAnalyzerSettings(&r, nullptr, -1, 4);
  for (auto& r : AnalyzerTables.R) LoadAnalyzerSettings(&r, nullptr, -1, 2);
}
void beforeImportDirectory(ProgramSettings& s) {
  if (s.ImportDirectory[0] == '\0') {
    std::error_code ec;
    copyText(s.ImportDirectory, 260, std::filesystem::current_path(ec).string());
  }
}
void afterTempFilePath(ProgramSettings&) {
  if (hooks.clearTemporaryFiles) hooks.clearTemporaryFiles();
}
void beforeSessionDirectory(ProgramSettings& s) {
  if (s.SessionDirectory[0] == '\0')
    copyText(s.SessionDirectory, 260, plat::programFolder().string());
}
void checkSkin(char* name, const char* file) {
  if (name[0] == '\0') return;
  bool exists;
  if (hooks.skinFileExists) {
    exists = hooks.skinFileExists(name, file);
  } else {
    exists = plat::resourcePath("Skins/" + plat::fromWindowsPath(name) + "/" + file).has_value();
  }
  if (!exists) name[0] = '\0';
}
void afterVipSkin(ProgramSettings& s) { checkSkin(s.VIPSkin, "vip.ini"); }
void afterMixerSkin(ProgramSettings& s) { checkSkin(s.MixerSkin, "mixer.ini"); }
void afterTransportSkin(ProgramSettings& s) { checkSkin(s.TransportSkin, "transport.ini"); }
void afterToolbarSkin(ProgramSettings& s) { checkSkin(s.ToolbarSkin, "toolbar.ini"); }
void afterAudioDevices(ProgramSettings& s) {
  const int in = hookOr(hooks.waveInCount, 0), out = hookOr(hooks.waveOutCount, 0);
  if (s.RecordDevice >= in) s.RecordDevice = in - 1;
  for (int32_t* d : {&s.PlayDevice, &s.AuxDevice1, &s.AuxDevice2})
    if (*d >= out) *d = out - 1;
  // The engine plays through the default play device chosen here (and a
  // new project's master outputs to it).
  if (SysBase && &s == &MainSettings) SysBase->sb_OutputDevice = s.PlayDevice > 0 ? s.PlayDevice : 0;
}
void afterNoWdmOpen(ProgramSettings& s) {
  if (s.NoWDMOpen != 0) s.Flags4 &= ~0x4000;
}
void afterNoWaveFormatQuery(ProgramSettings& s) {
  if (hooks.setWaveFormatQuery) hooks.setWaveFormatQuery(s.NoWaveFormatQuery == 0);
}
void beforeAsioDriver(ProgramSettings& s) {
  if (s.AsioDriverName[0] == '\0') std::strcpy(s.AsioDriverName, "None");
}
void afterAsioDriver(ProgramSettings& s) {
  if (std::strcmp(s.AsioDriverName, "None") == 0) s.AsioDriverName[0] = '\0';
  if (hooks.rebuildDeviceLists) hooks.rebuildDeviceLists(s.NoZLMInit);
}
void beforeMidiDisable(ProgramSettings& s) {
  s.MidiDisable = hookOr(hooks.midiOutCount, 0) == 0 ? 1 : 0;
}
void afterMidiRecordMode(ProgramSettings& s) {
  if (s.MidiRecordMode == 2) s.MidiRecordMode = 1;
}
void beforeMetronomDevice(ProgramSettings& s) { s.MetronomDeviceID = s.GlobalMidiPlayDevice; }
void beforeSyncFlags(ProgramSettings& s) {
  const int in = hookOr(hooks.midiInCount, 0), out = hookOr(hooks.midiOutCount, 0);
  if (s.SyncMidiIn >= in) s.SyncMidiIn = 0;
  if (s.SyncSMPTEIn >= in) s.SyncSMPTEIn = 0;
  if (s.SyncMediaIn >= in) s.SyncMediaIn = 0;
  if (s.SyncMidiOut >= out) s.SyncMidiOut = 0;
  if (s.SyncSMPTEOut >= out) s.SyncSMPTEOut = 0;
}
void afterSyncFlags(ProgramSettings& s) {
  if (hooks.syncSettingsLoaded) hooks.syncSettingsLoaded(s);
}
void afterZoomInOut(ProgramSettings&) {
  FormatFileDialogRecentDirs.clear();
  for (int i = 0; i < 16; ++i) {
    const std::string key = "FormatFileDialog_RecentDir" + std::to_string(i);
    std::string dir = GetIniString("Paths", key.c_str(), "");
    if (!dir.empty()) FormatFileDialogRecentDirs.push_back(dir);
  }
}
void afterThreshold(ProgramSettings& s) {
  for (float& f : s.CursorThresholdFactor)
    if (f < 0.1f) f = 2.5f;
}
void afterActivePreset(ProgramSettings& s) {
  if (s.CursorActivePreset < 0 || s.CursorActivePreset > 3) s.CursorActivePreset = 0;
}
void afterEffectCrossfadeLen(ProgramSettings& s) {
  ProgramRunTimeFlags |= 0x80;
  // Denoiser preset defaults: from the install file when it names a
  // frequency, else from the skin surface file. Never stored here.
  std::string source;
  if (auto install = plat::findCaseInsensitive(plat::programFolder(), "Install.cfg")) {
    if (!plat::getProfileString("Presets", "DenoiserPresetFrequency", "", *install).empty())
      source = install->string();
  }
  if (source.empty()) {
    if (auto surface = plat::resourcePath("bitmaps/surface.ini")) source = surface->string();
  }
  if (!source.empty()) {
    s.DenoiserPresetFrequency = GetIniInt("Presets", "DenoiserPresetFrequency", 50, source.c_str());
    s.DenoiserPresetShowMode = GetIniInt("Presets", "DenoiserPresetShowMode", 0, source.c_str());
  }
  if (hooks.setHumPresetDefaults)
    hooks.setHumPresetDefaults(s.DenoiserPresetFrequency, s.DenoiserPresetShowMode);
}
void afterRecordFormatType(ProgramSettings& s) {
  if (hooks.recordFormatTypeLoaded) hooks.recordFormatTypeLoaded(s.DefaultRecordFormatType);
}
void afterMonitoringVolume(ProgramSettings& s) {
  std::vector<std::pair<int, int>>& items = newsFeedItems();
  items.clear();
  const int count = GetIniInt("NewsFeedControl", "ItemCount", 0);
  for (int i = 0; i < count && i < 10000; ++i) {
    const std::string key = "Item_" + std::to_string(i);
    const std::string text = GetIniString("NewsFeedControl", key.c_str(), "");
    int a = 0, b = 0;
    if (std::sscanf(text.c_str(), "%d,%d", &a, &b) == 2) items.emplace_back(a, b);
  }
  s.NewsFeedSettings = GetIniLong("NewsFeedControl", "Settings", 0);
}

// ---- The table --------------------------------------------------------------

using K = SettingKind;
using PS = ProgramSettings;
#define OFF(m) offsetof(PS, m), sizeof(PS::m)
#define OFFA(m) offsetof(PS, m), sizeof(PS::m[0])
constexpr double inf = std::numeric_limits<double>::infinity();

SettingRow row(const char* sec, const char* key, K kind, size_t off, size_t stride, int flags = 0,
               void (*before)(PS&) = nullptr, void (*after)(PS&) = nullptr) {
  return {sec,    key,  kind, off,   stride,  kind == K::Text ? static_cast<int>(stride) : 0,
          0,      0,    "",   flags, noClamp, noClamp,
          before, after};
}
SettingRow arr(const char* sec, const char* key, K kind, size_t off, size_t stride, int count,
               int first, int flags = 0, const char* suffix = "") {
  return {sec,     key,    kind,   off,   stride,  kind == K::Text ? static_cast<int>(stride) : 0,
          count,   first,  suffix, flags, noClamp, noClamp,
          nullptr, nullptr};
}
SettingRow clamp(SettingRow r, double lo, double hi, bool isUnsigned = false) {
  r.lo = lo;
  r.hi = hi;
  if (isUnsigned) r.flags |= RowClampUnsigned;
  return r;
}
SettingRow withAfter(SettingRow r, void (*after)(PS&)) {
  r.after = after;
  return r;
}

std::vector<SettingRow> buildCatalogue() {
  std::vector<SettingRow> t;
  const char* F = "Factors";
  const char* S = "Special";
  const char* P = "Paths";
  const char* M = "Midi";
  auto add = [&](SettingRow r) { t.push_back(r); };
  // Window placements.
  add(row(F, "TimeWindowLeft", K::Int, OFFA(TimeWindow), 0, beforeTimeWindow));
  add(row(F, "TimeWindowTop", K::Int, offsetof(PS, TimeWindow[1]), 4));
  add(row(F, "TimeWindowRight", K::Int, offsetof(PS, TimeWindow[2]), 4));
  add(row(F, "TimeWindowBottom", K::Int, offsetof(PS, TimeWindow[3]), 4));
  const char* edges[4] = {"Left", "Top", "Right", "Bottom"};
  static std::vector<std::string> names;  // key texts that the rows point at
  names.reserve(64);
  auto rect = [&](const char* base, size_t off, int flags) {
    for (int i = 0; i < 4; ++i) {
      names.push_back(std::string(base) + edges[i]);
      add(row(F, names.back().c_str(), K::Int, off + 4 * i, 4, flags));
    }
  };
  rect("TransportWindow", offsetof(PS, TransportWindow), 0);
  rect("ToolsWindow", offsetof(PS, ToolsWindow), RowWriteOnly);
  rect("MixerWindow", offsetof(PS, MixerWindow), 0);
  rect("SmallMixerWindow", offsetof(PS, SmallMixerWindow), 0);
  add(row(F, "MixerShowCommand", K::Int, OFF(MixerShowCommand)));
  add(row(F, "VerticalViewSplit", K::Int, OFF(VerticalViewSplit)));
  add(row(F, "VerticalViewSplitForOverViewVip", K::Int, OFF(VerticalViewSplitForOverViewVip)));
  add(row(F, "VerticalViewSplitForOverViewWav", K::Int, OFF(VerticalViewSplitForOverViewWav)));
  add(row(F, "ScrubbingMode", K::Int, OFF(ScrubbingMode)));
  add(row(F, "ScrubbingSpeed", K::Float, OFF(ScrubbingSpeed), 0, nullptr, afterScrubbing));
  // Processing factors.
  add(row(F, "FadeStartFaktor", K::Int, OFF(FadeStartFaktor)));
  add(row(F, "FadeEndFaktor", K::Int, OFF(FadeEndFaktor)));
  add(row(F, "MixStartFaktor", K::Int, OFF(MixStartFaktor)));
  add(row(F, "MixEndFaktor", K::Int, OFF(MixEndFaktor)));
  add(row(F, "NormFaktor", K::Float, OFF(NormFaktor)));
  add(row(F, "NormFaktorHotKey", K::Float, OFF(NormFaktorHotKey)));
  add(row(F, "ResaFaktor", K::Double, OFF(ResaFaktor)));
  add(row(F, "ResaAlgorithmus", K::Int, OFF(ResaAlgorithmus)));
  add(row(F, "ResaDelta", K::Int, OFF(ResaDelta)));
  add(row(F, "HallAnteil", K::Int, OFF(HallAnteil)));
  add(row(F, "HallDecay", K::Int, OFF(HallDecay)));
  add(row(F, "HallRaum", K::Int, OFF(HallRaum)));
  add(row(F, "EchoDelay", K::Int, OFF(EchoDelay)));
  add(row(F, "EchoDecay", K::Int, OFF(EchoDecay)));
  add(row(F, "LowPassCenter", K::Int, OFF(LowPassCenter)));
  add(row(F, "HighPassCenter", K::Int, OFF(HighPassCenter)));
  add(row(F, "BandPassCenter", K::Int, OFF(BandPassCenter)));
  add(row(F, "BandPassWidth", K::Int, OFF(BandPassWidth)));
  add(row(F, "PassSelect", K::Int, OFF(PassSelect)));
  // Object and mouse defaults.
  add(row(S, "ObjectDef1", K::Int, OFF(ObjectDef1)));
  add(row(S, "ObjectDef2", K::Int, OFF(ObjectDef2), 0, nullptr, afterObjectDef));
  add(row(S, "DrawModeDef2_1", K::Int, OFF(DrawModeDef2_1)));
  add(row(S, "DrawModeDef2_2", K::Int, OFF(DrawModeDef2_2), 0, nullptr, afterDrawModes));
  add(row(S, "MoveThresholdMillis1", K::Int, OFF(MoveThresholdMillis1)));
  add(row(S, "MoveThresholdMillis2", K::Int, OFF(MoveThresholdMillis2)));
  add(row(S, "MouseModeOld", K::Int, OFF(MouseModeOld)));
  add(row(S, "MouseMode", K::Int, OFF(MouseMode), 0, nullptr, afterMouseMode));
  add(row(S, "MouseModeP", K::Int, OFF(MouseModeP), RowWriteOnly));
  add(row(S, "MaxBlockNumber", K::Int, OFF(MaxBlockNumber), RowReadOnly, nullptr, afterMaxBlock));
  // Buffers and timing.
  add(row(F, "PreViewTime", K::Float, OFF(PreViewTime)));
  add(row(F, "AddSamplesForRemoveUnused", K::Long, OFF(AddSamplesForRemoveUnused)));
  add(row(F, "MilliSecondsAfterObject", K::Long, OFF(MilliSecondsAfterObject)));
  add(row(F, "AlgorithmixDescratcherLatency", K::Long, OFF(AlgorithmixDescratcherLatency)));
  add(row(F, "Resampling_HighQualityFlags", K::Long, OFF(Resampling_HighQualityFlags)));
  add(row(F, "AutoSaveTime", K::Long, OFF(AutoSaveTime)));
  add(row(F, "AutoSaveChanges", K::Long, OFF(AutoSaveChanges)));
  add(row("Setup", "OldVIPBufferAlignment", K::Int, OFF(OldVIPBufferAlignment), RowReadOnly));
  add(row(F, "RamBuffer", K::Long, OFF(RamBuffer), 0, beforeBuffers));
  add(row(F, "TestBuffer", K::Long, OFF(TestBuffer)));
  add(row(F, "StudioBuffer", K::Long, OFF(StudioBuffer)));
  add(row(F, "RealTimeBufferSize", K::Long, OFF(RealTimeBufferSize)));
  add(row(F, "LastUsedAsioBuffer", K::Int, OFF(LastUsedAsioBuffer), RowAlways));
  add(row(F, "RecordTransferBuffer", K::Int, OFF(RecordTransferBuffer)));
  add(clamp(row(F, "BufferNumber", K::Int, OFF(BufferNumber)), -inf, 10, true));
  add(clamp(row(F, "RecordBufferNumber", K::Int, OFF(RecordBufferNumber)), -inf, 10, true));
  add(row(F, "RecordWhilePlayOffset", K::Int, OFF(RecordWhilePlayOffset)));
  add(row(F, "RecordLengthTime", K::Int, OFF(RecordLengthTime)));
  add(row(F, "RecordStartTime", K::Int, OFF(RecordStartTime)));
  // Undo.
  add(row(F, "UndoLevels", K::Int, OFF(UndoLevels)));
  add(row(F, "PhysicalUndoLevels", K::Int, OFF(PhysicalUndoLevels)));
  add(row(F, "UndoFlags", K::Int, OFF(UndoFlags)));
  add(row(F, "UndoFunctionFlags", K::Long, OFF(UndoFunctionFlags)));
  // Flags words.
  add(row(F, "Flags2", K::Long, OFF(Flags2), 0, beforeFlags2));
  add(row(F, "Flags3", K::Long, OFF(Flags3)));
  add(row(F, "Flags4", K::Long, OFF(Flags4), 0, nullptr, afterFlags4));
  add(row(F, "Flags5", K::Long, OFF(Flags5)));
  add(row(F, "Flags6", K::Long, OFF(Flags6)));
  add(row(F, "Flags7", K::Long, OFF(Flags7)));
  add(row(F, "Flags8", K::Long, OFF(Flags8)));
  add(row(F, "Flags9", K::Long, OFF(Flags9)));
  add(row(F, "NewVSTiFlags", K::Long, OFF(NewVSTiFlags)));
  add(row(F, "FlagsDsp", K::Long, OFF(FlagsDsp)));
  add(row(F, "ObjectMode", K::Long, OFF(ObjectMode), 0, beforeObjectMode, afterObjectMode));
  add(row(F, "Flags", K::Long, OFF(Flags), 0, nullptr, afterFlags));
  add(arr(F, "MouseWheelAction", K::Long, OFFA(MouseWheelAction), 10, 0));
  add(arr(F, "MouseWheelButtonAction", K::Long, OFFA(MouseWheelButtonAction), 10, 0));
  t.push_back(
      {nullptr, nullptr, K::Int, 0, 0, 0, 0, 0, "", 0, 0, 0, nullptr, nullptr});  // switches
  // Crossfade editor preferences.
  const char* C = "CrossFadePrefs";
  add(arr(C, "CrossFadePrefStep", K::Float, OFFA(CrossFadePrefStep), 3, 1));
  add(row(C, "CrossFadePrefHZoom", K::Long, OFF(CrossFadePrefHZoom)));
  add(row(C, "CrossFadePrefAbsHZoom", K::Float, OFF(CrossFadePrefAbsHZoom)));
  add(row(C, "CrossFadePrefAbsHZoom2", K::Float, OFF(CrossFadePrefAbsHZoom2)));
  add(row(C, "CrossFadePrefHMinZoom", K::Long, OFF(CrossFadePrefHMinZoom)));
  add(row(C, "CrossFadePrefHMaxZoom", K::Long, OFF(CrossFadePrefHMaxZoom)));
  add(row(C, "CrossFadePrefMoveMode", K::Long, OFF(CrossFadePrefMoveMode)));
  add(row(C, "CrossFadePrefRippleMode", K::Long, OFF(CrossFadePrefRippleMode)));
  add(row(C, "CrossFadePrefFlags", K::Long, OFF(CrossFadePrefFlags)));
  // Editor and dialog states.
  add(row(F, "SourceDestTrackNumber", K::Long, OFF(SourceDestTrackNumber)));
  add(row(F, "ObjectEditorID", K::Long, OFF(ObjectEditorID)));
  add(row(F, "ObjectEditorID_MIDI", K::Long, OFF(ObjectEditorID_MIDI)));
  add(row(F, "TrackinfoDlgMode", K::Long, OFF(TrackinfoDlgMode)));
  add(row(F, "StatusStoreFlags", K::Long, OFF(StatusStoreFlags)));
  add(row(F, "ZoomStatusStoreFlags", K::Long, OFF(ZoomStatusStoreFlags)));
  add(row(F, "VisualizerFlags", K::Long, OFF(VisualizerFlags)));
  add(row(F, "VisualizerTimeOutMuteSendingMillis", K::Long,
          OFF(VisualizerTimeOutMuteSendingMillis)));
  add(row(F, "VisualizerTimeForReturnMillis", K::Long, OFF(VisualizerTimeForReturnMillis)));
  add(row(F, "VisualizerRefreshTimeMillis", K::Long, OFF(VisualizerRefreshTimeMillis)));
  add(row(F, "VisualizerRefreshTimeMillis2", K::Long, OFF(VisualizerRefreshTimeMillis2)));
  add(row(F, "ObjectReplaceFlags", K::Long, OFF(ObjectReplaceFlags)));
  add(arr(F, "ObjectReplaceColumns", K::Long, OFFA(ObjectReplaceColumns), 5, 0));
  // New projects, CD and pre-roll.
  add(row(F, "NewVipFlags", K::Long, OFF(NewVipFlags)));
  add(row(F, "NewVipSampleRate", K::Long, OFF(NewVipSampleRate)));
  add(row(F, "NewVIPMixerSetup", K::Text, OFF(NewVIPMixerSetup)));
  add(row(F, "CDPauseInSamples", K::Long, OFF(CDPauseInSamples)));
  add(row(F, "CDAutoTimeOffset", K::Long, OFF(CDAutoTimeOffset)));
  add(row(F, "CDImportDriveIndex", K::Long, OFF(CDImportDriveIndex)));
  add(arr(F, "ssb_ObjectMoveTimeInSamples", K::Long, OFFA(ssb_ObjectMoveTimeInSamples), 10, 0));
  add(row(F, "StartPauseSamples", K::Long, OFF(StartPauseSamples)));
  add(row(F, "PreRollSamples", K::Long, OFF(PreRollSamples), RowReadOnly));
  add(row(F, "PreRollMillis", K::Long, OFF(PreRollMillis), 0, beforePreRollMillis));
  add(row(F, "PostRollMillis", K::Long, OFF(PostRollMillis), 0, beforePostRollMillis));
  add(row(F, "BounceTail", K::Long, OFF(BounceTail)));
  add(row(F, "VideoPlayOffsetMillis", K::Float, OFF(VideoPlayOffsetMillis)));
  add(row(F, "VideoHeight", K::Long, OFF(VideoHeight), 0, nullptr, afterVideoHeight));
  add(row(F, "VisualisationEnabled", K::Long, OFF(VisualisationEnabled), 0, nullptr,
          afterVisualisationEnabled));
  add(row(F, "TransportFlags", K::Long, OFF(TransportFlags)));
  add(row(F, "ToolsFlags", K::Long, OFF(ToolsFlags)));
  // Tracks, grid and import.
  add(row(F, "Spurenzahl", K::Int, OFF(Spurenzahl)));
  add(row(F, "VariableSpurenAnzahl", K::Int, OFF(VariableSpurenAnzahl)));
  add(row(F, "NewVipLengthNumber", K::Int, OFF(NewVipLengthNumber)));
  add(row(F, "DefaultVIPLength", K::Int, OFF(DefaultVIPLength)));
  add(row(F, "NewGridType", K::Int, OFF(NewGridType)));
  add(row(P, "ImportDirectory", K::Text, OFF(ImportDirectory), 0, beforeImportDirectory));
  add(row(F, "ImportFormat", K::Int, OFF(ImportFormat)));
  add(row(F, "ImportFileOffset", K::Int, OFF(ImportFileOffset)));
  // Display fonts.
  add(row(P, "TimeWindowFontName", K::Text, OFF(TimeWindowFontName)));
  add(row(P, "TimeWindowFontWeight", K::Int, OFF(TimeWindowFontWeight)));
  add(row(P, "TimeWindowFontItalic", K::Byte, OFF(TimeWindowFontItalic)));
  add(row(P, "ManagerFontName", K::Text, OFF(ManagerFontName)));
  add(row(P, "ManagerFontHeight", K::Int, OFF(ManagerFontHeight)));
  add(row(P, "ManagerFontWeight", K::Int, OFF(ManagerFontWeight)));
  add(row(P, "ManagerFontItalic", K::Byte, OFF(ManagerFontItalic)));
  // Folders and files.
  add(row(P, "OpenWaveDirectory", K::Text, OFF(OpenWaveDirectory)));
  add(row(P, "HDDirectory", K::Text, OFF(HDDirectory)));
  add(row(P, "AltHDDirectory", K::Text, OFF(AltHDDirectory)));
  add(row(P, "VipDirectory", K::Text, OFF(VipDirectory)));
  add(row(P, "FTPDirectory", K::Text, OFF(FTPDirectory)));
  add(row(P, "RamDirectory", K::Text, OFF(RamDirectory)));
  add(row(P, "AltRamDirectory", K::Text, OFF(AltRamDirectory)));
  add(row(P, "NewVIPBaseDirectory", K::Text, OFF(NewVIPBaseDirectory)));
  add(row(P, "TempFilePath", K::Text, OFF(TempFilePath), RowAlways | RowExistingFolder, nullptr,
          afterTempFilePath));
  add(row(P, "VSTPluginsDirectory", K::Text, OFF(VSTPluginsDirectory)));
  add(row(P, "ProjectFilesDirectory", K::Text, OFF(ProjectFilesDirectory)));
  add(row(P, "OclLastDownloadDirectory", K::Text, OFF(OclLastDownloadDirectory)));
  add(row(P, "OclTakeFilesIntoArrangement", K::Int, OFF(OclTakeFilesIntoArrangement)));
  add(row(P, "SessionDirectory", K::Text, OFF(SessionDirectory), 0, beforeSessionDirectory));
  add(row(P, "RecordDirectory", K::Text, OFF(RecordDirectory)));
  add(row(P, "MidiProjectName", K::Text, OFF(MidiProjectName)));
  add(row(P, "MidiDirectoryName", K::Text, OFF(MidiDirectoryName)));
  add(row(P, "OutputProjectName", K::Text, OFF(OutputProjectName)));
  add(row(P, "OutputDirectoryName", K::Text, OFF(OutputDirectoryName)));
  add(row(P, "ExternalProgramName1", K::Text, OFF(ExternalProgramName1)));
  add(row(P, "ExternalProgramName2", K::Text, OFF(ExternalProgramName2)));
  add(row(P, "MP3EncoderPath", K::Text, OFF(MP3EncoderPath)));
  add(row(P, "CDAudioFileName", K::Text, OFF(CDAudioFileName)));
  // Skins.
  add(row("Skins", "VIPSkin", K::Text, OFF(VIPSkin), 0, nullptr, afterVipSkin));
  add(row("Skins", "MixerSkin", K::Text, OFF(MixerSkin), 0, nullptr, afterMixerSkin));
  add(row("Skins", "TransportSkin", K::Text, OFF(TransportSkin), 0, nullptr, afterTransportSkin));
  add(row("Skins", "ToolbarSkin", K::Text, OFF(ToolbarSkin), 0, nullptr, afterToolbarSkin));
  // Audio devices.
  add(row(S, "RecordDevice", K::Int, OFF(RecordDevice)));
  add(row(S, "PlayDevice", K::Int, OFF(PlayDevice)));
  add(row(S, "AuxDevice1", K::Int, OFF(AuxDevice1)));
  add(row(S, "AuxDevice2", K::Int, OFF(AuxDevice2), 0, nullptr, afterAudioDevices));
  add(row("Setup", "NoWDMOpen", K::Int, OFF(NoWDMOpen), RowReadOnly, nullptr, afterNoWdmOpen));
  add(row(S, "NoWaveFormatQuery", K::Int, OFF(NoWaveFormatQuery), RowReadOnly, nullptr,
          afterNoWaveFormatQuery));
  add(row("Setup", "NoZLMInit", K::Int, OFF(NoZLMInit), RowReadOnly));
  add(row(S, "AsioDriverName", K::Text, OFF(AsioDriverName), RowAlways, beforeAsioDriver,
          afterAsioDriver));
  add(row(P, "AC3EncoderPath", K::Text, OFF(AC3EncoderPath)));
  add(row(P, "ClipvanePath", K::Text, OFF(ClipvanePath)));
  // Hardware controller panel.
  add(arr(S, "ControlPanel_MidiIn_", K::Int, OFFA(ControlPanel_MidiIn), 4, 1));
  add(arr(S, "ControlPanel_MidiOut_", K::Int, OFFA(ControlPanel_MidiOut), 4, 1));
  add(arr(S, "ControlPanel_SetupName", K::Text, OFFA(ControlPanel_SetupName), 4, 1));
  add(arr(S, "ControlPanel_UnitIdx_", K::Int, OFFA(ControlPanel_UnitIdx), 4, 0));
  add(arr(S, "ControlPanel_UnitPresetName", K::Text, OFFA(ControlPanel_UnitPresetName), 4, 1));
  add(row(S, "ControlPanel_Flags", K::Int, OFF(ControlPanel_Flags)));
  add(arr(S, "DialogsWithFaderGroup", K::Int, OFFA(DialogsWithFaderGroupLastFocus), 2, 0, 0,
          "_LastFocus"));
  // MIDI and metronome.
  add(row(S, "GlobalMidiRecordDevice", K::Int, OFF(GlobalMidiRecordDevice)));
  add(row(S, "GlobalMidiPlayDevice", K::Int, OFF(GlobalMidiPlayDevice)));
  add(row(S, "MidiDisable", K::Int, OFF(MidiDisable), 0, beforeMidiDisable));
  add(row(S, "WaveMidiSynchOn", K::Int, OFF(WaveMidiSynchOn)));
  add(row(S, "WaveMidiSynchVelocity", K::Long, OFF(WaveMidiSynchVelocity)));
  add(row(S, "MidiRecordOffset", K::Long, OFF(MidiRecordOffset)));
  add(row(S, "MidiTrackDefaultVolumeMode", K::Long, OFF(MidiTrackDefaultVolumeMode)));
  add(row(S, "MidiRecordMode", K::Long, OFF(MidiRecordMode), 0, nullptr, afterMidiRecordMode));
  add(row(S, "MidiFlags", K::Long, OFF(MidiFlags)));
  add(row(S, "SMFExportTempoInterpolationPoints", K::Byte, OFF(SMFExportTempoInterpolationPoints)));
  add(row(S, "MetronomDeviceID", K::Int, OFF(MetronomDeviceID), 0, beforeMetronomDevice));
  add(row(S, "MetronomChannel", K::Byte, OFF(MetronomChannel)));
  add(row(S, "MetronomNote1", K::Byte, OFF(MetronomNote1)));
  add(row(S, "MetronomNote2", K::Byte, OFF(MetronomNote2)));
  add(row(S, "MetronomVelocity1", K::Byte, OFF(MetronomVelocity1)));
  add(row(S, "MetronomVelocity2", K::Byte, OFF(MetronomVelocity2)));
  add(row(P, "MetronomWave1", K::Text, OFF(MetronomWave1)));
  add(row(P, "MetronomWave2", K::Text, OFF(MetronomWave2)));
  add(row(P, "MetronomVolume", K::Float, OFF(MetronomVolume)));
  add(row(P, "MetronomAudioDev", K::Int, OFF(MetronomAudioDev)));
  add(row(P, "MetronomPreCount", K::Int, OFF(MetronomPreCount)));
  add(row(S, "MidiInDevice", K::Int, OFF(MidiInDevice)));
  add(row(S, "MidiOutDevice", K::Int, OFF(MidiOutDevice)));
  // Recording format.
  add(row("Record", "HD", K::Int, OFF(HD)));
  add(row("Record", "RecordSampleRate", K::Int, OFF(RecordSampleRate)));
  add(row("Record", "Mono", K::Int, OFF(Mono)));
  add(row("Record", "8Bit", K::Int, OFF(Bit8)));
  // Dither and synchronisation.
  const char* Y = "Sync";
  add(row(Y, "DitherBits", K::Float, OFF(DitherBits)));
  add(row(Y, "DitherFlags", K::Long, OFF(DitherFlags)));
  add(row(Y, "SyncFX", K::Double, OFF(SyncFX)));
  add(row(Y, "SyncFX2", K::Double, OFF(SyncFX2)));
  add(row(Y, "SyncSMPTEOffset", K::Long, OFF(SyncSMPTEOffset)));
  add(row(Y, "SyncSMPTEOffsetCorrection", K::Long, OFF(SyncSMPTEOffsetCorrection)));
  add(row(Y, "SyncSMPTEOffsetSyncOnly2", K::Double, OFF(SyncSMPTEOffsetSyncOnly2), RowAlways));
  add(row(Y, "SyncOutBPM", K::Double, OFF(SyncOutBPM)));
  add(row(Y, "SyncPreRollFrames", K::Long, OFF(SyncPreRollFrames)));
  add(row(Y, "SyncStopDetectionTime", K::Long, OFF(SyncStopDetectionTime)));
  add(row(Y, "SyncBPM", K::Double, OFF(SyncBPM)));
  add(row(Y, "SyncSMPTEType", K::Int, OFF(SyncSMPTEType)));
  add(row(Y, "SyncMidiIn", K::Int, OFF(SyncMidiIn)));
  add(row(Y, "SyncMidiOut", K::Int, OFF(SyncMidiOut)));
  add(row(Y, "SyncSMPTEIn", K::Int, OFF(SyncSMPTEIn)));
  add(row(Y, "SyncSMPTEOut", K::Int, OFF(SyncSMPTEOut)));
  add(row(Y, "SyncMediaIn", K::Short, OFF(SyncMediaIn), RowAlways));
  add(row(Y, "SyncFlags", K::Int, OFF(SyncFlags), 0, beforeSyncFlags, afterSyncFlags));
  // Disk cache and zoom steps.
  add(row(F, "CacheMem8Tracks", K::Int, OFF(CacheMem8Tracks)));
  add(row(F, "CacheMem16Tracks", K::Int, OFF(CacheMem16Tracks)));
  add(row(F, "CacheMem32Tracks", K::Int, OFF(CacheMem32Tracks)));
  add(row(F, "CacheMem64Tracks", K::Int, OFF(CacheMem64Tracks)));
  add(row(F, "CacheReadPageReserve", K::Int, OFF(CacheReadPageReserve)));
  add(row(F, "VIPTracksForBufferUse", K::Int, OFF(VIPTracksForBufferUse)));
  add(row(F, "CachingTime", K::Int, OFF(CachingTime)));
  add(row(F, "PreloadingTime", K::Int, OFF(PreloadingTime)));
  add(arr(F, "ZoomSetup", K::Float, OFFA(ZoomSetup), 4, 1));
  add(row(F, "ZoomInOutPoint", K::Float, OFF(ZoomInOutPoint), 0, nullptr, afterZoomInOut));
  // Marker-on-silence presets.
  add(withAfter(
      arr(F, "CursorThresholdFactor", K::Float, OFFA(CursorThresholdFactor), 4, 0, RowAlways),
      afterThreshold));
  add(arr(F, "CursorMinPauseLengthInMilliSeconds", K::Long,
          OFFA(CursorMinPauseLengthInMilliSeconds), 4, 0));
  add(arr(F, "CursorMinTrackLengthInMilliSeconds", K::Long,
          OFFA(CursorMinTrackLengthInMilliSeconds), 4, 0));
  add(arr(F, "CursorMinSideLengthInMilliSeconds", K::Long, OFFA(CursorMinSideLengthInMilliSeconds),
          4, 0));
  add(arr(F, "CursorMinTresholdInDB", K::Long, OFFA(CursorMinTresholdInDB), 4, 0));
  add(arr(F, "CursorMaxTresholdInDB", K::Long, OFFA(CursorMaxTresholdInDB), 4, 0));
  add(arr(F, "CursorDetectVinylOrCassetteSideChange", K::Long,
          OFFA(CursorDetectVinylOrCassetteSideChange), 4, 0));
  add(row(F, "CursorActivePreset", K::Long, OFF(CursorActivePreset), 0, nullptr,
          afterActivePreset));
  add(row(F, "CDMarkerManager_FilterFlags", K::Int, OFF(CDMarkerManager_FilterFlags), RowAlways));
  add(row(F, "EffectCrossfadeLen", K::Int, OFF(EffectCrossfadeLen), 0, nullptr,
          afterEffectCrossfadeLen));
  // MIDI editor and quantisation.
  add(row(M, "StartQuant", K::Int, OFF(StartQuant)));
  add(row(M, "LengthQuant", K::Int, OFF(LengthQuant)));
  add(row(M, "MidiDialogLeft", K::Int, offsetof(PS, MidiDialog[0]), 4));
  add(row(M, "MidiDialogTop", K::Int, offsetof(PS, MidiDialog[1]), 4));
  add(row(M, "MidiDialogRight", K::Int, offsetof(PS, MidiDialog[2]), 4));
  add(row(M, "MidiDialogBottom", K::Int, offsetof(PS, MidiDialog[3]), 4));
  add(row(M, "MidiDialogMaximized", K::Int, OFF(MidiDialogMaximized)));
  add(row(M, "MidiEditorRadix", K::Int, OFF(MidiEditorRadix)));
  add(row(M, "QuantStrength", K::Float, OFF(QuantStrength)));
  add(row(M, "QuantSwing", K::Float, OFF(QuantSwing)));
  add(row(M, "QuantWindow", K::Float, OFF(QuantWindow)));
  add(row(M, "QuantGraceWindow", K::Float, OFF(QuantGraceWindow)));
  add(row(M, "QuantOffset", K::Float, OFF(QuantOffset)));
  add(row(M, "QuantNTole", K::ByteReal, OFF(QuantNTole)));
  add(row(M, "DefOnVelocity", K::Int, OFF(DefOnVelocity)));
  add(row(M, "DefOffRelease", K::Int, OFF(DefOffRelease)));
  add(row(M, "MidiEditorFlags", K::Long, OFF(MidiEditorFlags)));
  add(row(M, "MidiEditorNoteLength", K::Int, OFF(MidiEditorNoteLength)));
  add(clamp(row(M, "MidiEditorTool", K::Int, OFF(MidiEditorTool)), -inf, 9, true));
  add(clamp(row(M, "MidiCurveTool", K::Int, OFF(MidiCurveTool)), -inf, 2, true));
  add(arr(M, "MidiCurveSlotId", K::Int, OFFA(MidiCurveSlotId), 4, 0));
  add(arr(M, "MidiCurveSlotState", K::Int, OFFA(MidiCurveSlotState), 4, 0));
  add(clamp(row(M, "MidiEditorYZoom", K::Float, OFF(MidiEditorYZoom)), 13, 127));
  add(clamp(row(M, "MidiDrumEditorYZoom", K::Float, OFF(MidiDrumEditorYZoom)), 2, 127));
  add(clamp(row(M, "MidiScoreEditorYZoom", K::Float, OFF(MidiScoreEditorYZoom)), 2, 127));
  add(clamp(row(M, "MidiScorePageYZoom", K::Float, OFF(MidiScorePageYZoom)), 2, 127));
  add(clamp(row(M, "MidiEditorCurveCtrlHeight", K::Int, OFF(MidiEditorCurveCtrlHeight)), 30, 10000,
            true));
  // Score.
  add(clamp(row(M, "ScoreEditorUnit", K::Int, OFF(ScoreEditorUnit)), 2, 100, true));
  add(clamp(row(M, "ScoreEditorHeight", K::Int, OFF(ScoreEditorHeight)), 30, 10000, true));
  add(clamp(row(M, "ScorePageWidth", K::FloatWhole, OFF(ScorePageWidth)), 20, 1000, true));
  add(clamp(row(M, "ScorePageHeight", K::FloatWhole, OFF(ScorePageHeight)), 20, 1000, true));
  const char* margins[4] = {"ScorePageTopMargin", "ScorePageLeftMargin", "ScorePageRightMargin",
                            "ScorePageBottomMargin"};
  for (int i = 0; i < 4; ++i)
    add(clamp(row(M, margins[i], K::Float, offsetof(PS, ScorePageMargin) + 4 * i, 4), 0, 1000));
  add(clamp(row(M, "ScoreScaling", K::Float, OFF(ScoreScaling)), 0.5, 100));
  add(row(M, "ScoreFlags", K::Int, OFF(ScoreFlags)));
  add(row(M, "ScorePrpDlgLeft", K::Int, offsetof(PS, ScorePrpDlg[0]), 4));
  add(row(M, "ScorePrpDlgTop", K::Int, offsetof(PS, ScorePrpDlg[1]), 4));
  add(row(M, "ScorePrpDlgRight", K::Int, offsetof(PS, ScorePrpDlg[2]), 4));
  add(row(M, "ScorePrpDlgBottom", K::Int, offsetof(PS, ScorePrpDlg[3]), 4));
  // Advanced pitch shifter.
  static const char* aps[15] = {"AdvPitchShifter_bDockVIP",
                                "AdvPitchShifter_bSyncVIP",
                                "AdvPitchShifter_bObjectZoom",
                                "AdvPitchShifter_bShowXGrid",
                                "AdvPitchShifter_nFlags",
                                "AdvPitchShifter_rcAPSWindowLeft",
                                "AdvPitchShifter_rcAPSWindowTop",
                                "AdvPitchShifter_rcAPSWindowRight",
                                "AdvPitchShifter_rcAPSWindowBottom",
                                "AdvPitchShifter_rcVIPWindowLeft",
                                "AdvPitchShifter_rcVIPWindowTop",
                                "AdvPitchShifter_rcVIPWindowRight",
                                "AdvPitchShifter_rcVIPWindowBottom",
                                "AdvPitchShifter_iLeftBtnTool",
                                "AdvPitchShifter_iRightBtnTool"};
  for (int i = 0; i < 15; ++i)
    add(row("AdvPitchShifter", aps[i], K::Int, offsetof(PS, AdvPitchShifter) + 4 * i, 4));
  add(row("PitchAndFamily", "StandardPitch", K::Float, OFF(StandardPitch)));
  add(row(S, "CDMediumType", K::Long, OFF(CDMediumType)));
  add(row(S, "CDMediumFlags", K::Long, OFF(CDMediumFlags)));
  add(arr("Colors_PickerDlg", "Color", K::Long, OFFA(PickerColor), 16, 0));
  add(row("Record", "TakeName", K::Text, OFF(TakeName)));
  add(row("AutoRiffmoot", "JamQuantizeMode", K::Long, OFF(JamQuantizeMode)));
  add(row("AutoRiffmoot", "JamBPM", K::Double, OFF(JamBPM)));
  add(row("AutoRiffmoot", "JamFlags", K::Long, OFF(JamFlags)));
  add(row(F, "TrackEditorHideFlags0", K::Int, OFF(TrackEditorHideFlags0)));
  add(row(F, "TrackEditorHideFlags1", K::Int, OFF(TrackEditorHideFlags1)));
  add(row("Setup", "EasySetup", K::Bool, OFF(EasySetup), RowAlways));
  add(row(F, "LatencyShiftUnit", K::Int, OFF(LatencyShiftUnit)));
  add(row(F, "DefaultRecordFormatType", K::Int, OFF(DefaultRecordFormatType), 0, nullptr,
          afterRecordFormatType));
  add(row(F, "SoloMode", K::Int, OFF(SoloMode)));
  add(row(F, "SoloOutputDevice", K::Int, OFF(SoloOutputDevice)));
  add(row(F, "SoloVolume", K::Float, OFF(SoloVolume)));
  add(row(F, "MonitoringVolume", K::Float, OFF(MonitoringVolume), 0, nullptr,
          afterMonitoringVolume));
  return t;
}
#undef OFF
#undef OFFA

// ---- Row access ------------------------------------------------------------

void* fieldOf(PS& s, const SettingRow& r, int i) {
  return reinterpret_cast<char*>(&s) + r.offset + r.stride * static_cast<size_t>(i);
}
const void* fieldOf(const PS& s, const SettingRow& r, int i) {
  return reinterpret_cast<const char*>(&s) + r.offset + r.stride * static_cast<size_t>(i);
}

double numberOf(const void* p, K kind) {
  switch (kind) {
    case K::Byte:
    case K::ByteReal:
      return *static_cast<const uint8_t*>(p);
    case K::Short:
      return *static_cast<const int16_t*>(p);
    case K::Bool:
      return *static_cast<const bool*>(p) ? 1 : 0;
    case K::Float:
    case K::FloatWhole:
      return *static_cast<const float*>(p);
    case K::Double:
      return *static_cast<const double*>(p);
    case K::Text:
      return 0;
    default:
      return *static_cast<const int32_t*>(p);
  }
}

void storeNumber(void* p, K kind, double v) {
  switch (kind) {
    case K::Byte:
    case K::ByteReal:
      *static_cast<uint8_t*>(p) = static_cast<uint8_t>(static_cast<int32_t>(v));
      break;
    case K::Short:
      *static_cast<int16_t*>(p) = static_cast<int16_t>(static_cast<int32_t>(v));
      break;
    case K::Bool:
      *static_cast<bool*>(p) = v != 0;
      break;
    case K::Float:
    case K::FloatWhole:
      *static_cast<float*>(p) = static_cast<float>(v);
      break;
    case K::Double:
      *static_cast<double*>(p) = v;
      break;
    case K::Text:
      break;
    default:
      *static_cast<int32_t*>(p) = static_cast<int32_t>(v);
      break;
  }
}

double clampValue(const SettingRow& r, double v) {
  if (!(r.lo < r.hi)) return v;
  if (r.flags & RowClampUnsigned) {
    const int32_t i = static_cast<int32_t>(v);
    if (static_cast<uint32_t>(i) > static_cast<uint32_t>(r.hi)) return r.hi;
    if (std::isfinite(r.lo) && i < r.lo) return r.lo;
    return v;
  }
  return std::min(std::max(v, r.lo), r.hi);
}

void loadRow(PS& s, const SettingRow& r) {
  if (r.before) r.before(s);
  if (!(r.flags & RowWriteOnly)) {
    const int n = r.count > 0 ? r.count : 1;
    for (int i = 0; i < n; ++i) {
      const std::string key = SettingRowKey(r, i);
      void* p = fieldOf(s, r, i);
      if (r.kind == K::Text) {
        std::string text = GetIniString(r.section, key.c_str(), static_cast<char*>(p));
        if ((r.flags & RowExistingFolder) && !plat::isDirectory(plat::fromWindowsPath(text)))
          continue;
        copyText(static_cast<char*>(p), r.size, text);
        continue;
      }
      const double current = numberOf(p, r.kind);
      double v;
      switch (r.kind) {
        case K::Long:
          v = GetIniLong(r.section, key.c_str(), static_cast<int32_t>(current));
          break;
        case K::Float:
        case K::Double:
          v = GetIniDouble(r.section, key.c_str(), current);
          break;
        default:
          v = GetIniInt(r.section, key.c_str(), static_cast<int>(current));
          break;
      }
      storeNumber(p, r.kind, clampValue(r, v));
    }
  }
  if (r.after) r.after(s);
}

bool differs(const SettingRow& r, const PS& a, const PS& b, int i) {
  const void* pa = fieldOf(a, r, i);
  const void* pb = fieldOf(b, r, i);
  if (r.kind == K::Text)
    return std::strcmp(static_cast<const char*>(pa), static_cast<const char*>(pb)) != 0;
  return numberOf(pa, r.kind) != numberOf(pb, r.kind);
}

void writeRowElement(const PS& s, const SettingRow& r, int i) {
  const std::string key = SettingRowKey(r, i);
  const void* p = fieldOf(s, r, i);
  const double v = numberOf(p, r.kind);
  switch (r.kind) {
    case K::Text:
      if (r.offset == offsetof(PS, AsioDriverName) && s.AsioDriverName[0] == '\0')
        WriteIniString(r.section, key.c_str(), "None");
      else
        WriteIniString(r.section, key.c_str(), static_cast<const char*>(p));
      break;
    case K::Float:
    case K::Double:
    case K::ByteReal:
      WriteIniDouble(r.section, key.c_str(), v, nullptr);
      break;
    case K::Bool:
      WriteIniInt(r.section, key.c_str(), v != 0 ? 1 : 0);
      break;
    case K::FloatWhole:
      WriteIniInt(r.section, key.c_str(), static_cast<int>(std::lround(v)));
      break;
    default:
      WriteIniInt(r.section, key.c_str(), static_cast<int>(v));
      break;
  }
}

void loadFont(const char* section, LOGFONT* font) {
  if (font == nullptr || section == nullptr) return;
  const int height = GetIniInt(section, "Height", 14);
  if (height == 0) return;
  font->lfHeight = height;
  font->lfWeight = GetIniInt(section, "Weight", 400);
  font->lfItalic = static_cast<uint8_t>(GetIniInt(section, "Italic", 0));
  font->lfUnderline = static_cast<uint8_t>(GetIniInt(section, "Underline", 0));
  font->lfPitchAndFamily = static_cast<uint8_t>(GetIniInt(section, "PitchAndFamily", 0));
  font->lfCharSet = static_cast<uint8_t>(GetIniInt(section, "CharSet", 0));
  const char* name = hooks.interfaceFontName ? hooks.interfaceFontName() : nullptr;
  copyText(font->lfFaceName, 32, GetIniString(section, "FontName", name ? name : "Arial"));
}

void saveFont(const char* section, const LOGFONT* font, const LOGFONT* loaded) {
  if (font == nullptr || section == nullptr) return;
  auto num = [&](const char* key, int v, int old) {
    if (loaded == nullptr || v != old) WriteIniInt(section, key, v);
  };
  num("Height", font->lfHeight, loaded ? loaded->lfHeight : 0);
  num("Weight", font->lfWeight, loaded ? loaded->lfWeight : 0);
  num("Italic", font->lfItalic, loaded ? loaded->lfItalic : 0);
  num("Underline", font->lfUnderline, loaded ? loaded->lfUnderline : 0);
  num("PitchAndFamily", font->lfPitchAndFamily, loaded ? loaded->lfPitchAndFamily : 0);
  num("CharSet", font->lfCharSet, loaded ? loaded->lfCharSet : 0);
  if (loaded == nullptr || std::strcmp(font->lfFaceName, loaded->lfFaceName) != 0)
    WriteIniString(section, "FontName", font->lfFaceName);
}

std::string usageFile() { return UsageCountersFilePath().string(); }

void loadUsage() {
  const std::string f = usageFile();
  auto half = [&](const char* key) {
    return static_cast<uint64_t>(static_cast<uint32_t>(GetIniInt("UserInfo", key, 0, f.c_str())));
  };
  Usage.Clicks = half("ClicksL") | (half("ClicksH") << 32);
  Usage.OpenTime = half("OpenTimeL") | (half("OpenTimeH") << 32);
  Usage.CDBurns = GetIniInt("UserInfo", "CDBurns", 0, f.c_str());
  Usage.ExportedMB = GetIniInt("UserInfo", "ExportedMB", 0, f.c_str());
}

void saveUsage() {
  const std::string f = usageFile();
  const uint64_t ms =
      hooks.millisecondsSinceStart
          ? hooks.millisecondsSinceStart()
          : static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - loadTime)
                                      .count());
  const uint64_t open = Usage.OpenTime + ms / 1000;
  auto put = [&](const char* key, uint32_t v) {
    WriteIniIntToFile("UserInfo", key, static_cast<int>(v), f.c_str());
  };
  put("ClicksL", static_cast<uint32_t>(Usage.Clicks));
  put("ClicksH", static_cast<uint32_t>(Usage.Clicks >> 32));
  put("OpenTimeL", static_cast<uint32_t>(open));
  put("OpenTimeH", static_cast<uint32_t>(open >> 32));
  put("CDBurns", static_cast<uint32_t>(Usage.CDBurns));
  put("ExportedMB", static_cast<uint32_t>(Usage.ExportedMB));
}

}  // namespace

SettingsHooks& settingsHooks() { return hooks; }

const std::vector<SettingRow>& SettingsCatalogue() {
  static const std::vector<SettingRow> table = buildCatalogue();
  return table;
}

std::string SettingRowKey(const SettingRow& row, int i) {
  if (row.count <= 0) return row.key;
  return std::string(row.key) + std::to_string(row.first + i) + row.suffix;
}

bool MainSettingsLoaded() { return mainLoaded; }

void ResetMainSettings() {
  MainSettings = ProgramSettings{};
  MainSettingsSnapshot = ProgramSettings{};
  Usage = UsageCounters{};
  newsFeedItems().clear();
  FormatFileDialogRecentDirs.clear();
  ProgramRunTimeFlags = 0;
  ResetIniSwitches();
  ResetAnalyzerTables(hookOr(hooks.desktopWorkAreaRight, 1920),
                      hookOr(hooks.fullScreenClientHeight, 1080));
  mainLoaded = false;
  scrubbingUpgraded = false;
  loadedVersion = 0;
}

void LoadMainSettings(const char* fontSection, LOGFONT* font) {
  loadTime = std::chrono::steady_clock::now();
  if (hooks.openUsageStatistics) hooks.openUsageStatistics();
  loadFont(fontSection, font);
  loadUsage();
  loadedVersion = GetIniInt("Factors", "IniFileVersion", 0);
  scrubbingUpgraded = false;
  for (const SettingRow& r : SettingsCatalogue()) {
    if (r.section == nullptr) {
      LoadIniSwitches(nullptr);
      LoadIniTypedSettings(nullptr);
      if (GetIniValue(43) != 0 && hooks.disableAmpSimDefaults) hooks.disableAmpSimDefaults();
      InitCrossFadePresets(&MainSettings);
      continue;
    }
    loadRow(MainSettings, r);
  }
  MainSettingsSnapshot = MainSettings;
  if (scrubbingUpgraded) MainSettingsSnapshot.ScrubbingMode = -1;
  if (hooks.packUsageStatistics) hooks.packUsageStatistics(1);
  mainLoaded = true;
}

bool SaveMainSettings(const char* fontSection, LOGFONT* font, LOGFONT* loadedFont) {
  const std::filesystem::path file = MainSettingsFilePath();
  if (plat::fileExists(file) && plat::isReadOnly(file)) {
    if (RespectsWriteProtection()) {
      plat::log(plat::LogLevel::Warning, "settings: %s is write-protected; settings not saved",
                file.c_str());
      return false;
    }
    if (!plat::setReadOnly(file, false))
      plat::log(plat::LogLevel::Warning, "settings: cannot make %s writable", file.c_str());
  }
  // Every key goes into the same file: when the first cannot be written,
  // none can, and the run's settings are not saved.
  if (!WriteIniInt("Factors", "IniFileVersion", IniFileVersionWritten)) {
    plat::log(plat::LogLevel::Error, "settings: cannot write %s; settings not saved", file.c_str());
    return false;
  }
  saveFont(fontSection, font, loadedFont);
  PS& s = MainSettings;
  const PS& snap = MainSettingsSnapshot;
  uint32_t flags = static_cast<uint32_t>(s.Flags) & ~0x180000u;
  if (hooks.isTimeDisplayOpen && hooks.isTimeDisplayOpen(0)) flags |= 0x80000;
  if (hooks.isTransportConsoleOpen && hooks.isTransportConsoleOpen()) flags |= 0x100000;
  s.Flags = static_cast<int32_t>(flags);
  uint32_t flags2 = static_cast<uint32_t>(s.Flags2) & ~0x1u;
  // The preset number is set by the crossfade editor; one outside the
  // presets leaves the bit as it is.
  const int preset = s.CurrentCrossFadePreset;
  if (preset >= 0 && preset < CrossFadePresetCount) {
    flags2 &= ~0x4000000u;
    if (s.CrossFade[preset].CrossFadeFlags & 1) flags2 |= 0x4000000;
  } else {
    plat::log(plat::LogLevel::Warning, "settings: crossfade preset %d does not exist", preset);
  }
  if (s.ObjectMode == 64) flags2 |= 1;
  s.Flags2 = static_cast<int32_t>(flags2);
  if (hooks.recordFormatTypeForSave)
    s.DefaultRecordFormatType = hooks.recordFormatTypeForSave(s.DefaultRecordFormatType);
  saveUsage();
  SaveIniSwitches(nullptr);
  SaveIniTypedSettings(nullptr);
  for (const SettingRow& r : SettingsCatalogue()) {
    if (r.section == nullptr || (r.flags & RowReadOnly)) continue;
    const int n = r.count > 0 ? r.count : 1;
    for (int i = 0; i < n; ++i)
      if ((r.flags & RowAlways) || differs(r, s, snap, i)) writeRowElement(s, r, i);
    if (r.offset == offsetof(PS, ScrubbingSpeed) && hooks.saveMenuConfiguration)
      hooks.saveMenuConfiguration();
    if (r.offset == offsetof(PS, AsioDriverName) && hooks.saveDeviceLists) hooks.saveDeviceLists();
    if (r.offset == offsetof(PS, VideoHeight)) {
      SaveColorSettings(&s, &snap, nullptr);
      SaveTimeDisplayLayout(&snap, nullptr);
    }
  }
  SaveCrossFadeSettings(&s.CrossFade[0], nullptr, &snap.CrossFade[0], 0);
  for (const auto& r : AnalyzerTables.P) SaveAnalyzerSettings(&r, nullptr, nullptr, 0, 0);
  for (const auto& r : AnalyzerTables.R) SaveAnalyzerSettings(&r, nullptr, nullptr, 0, 0);
  for (size_t i = 0; i < FormatFileDialogRecentDirs.size(); ++i)
    WriteIniString("Paths", ("FormatFileDialog_RecentDir" + std::to_string(i)).c_str(),
                   FormatFileDialogRecentDirs[i].c_str());
  WriteIniInt("Special", "ENABLE_CM", (ProgramRunTimeFlags & 0x80) ? 1 : 0);
  WriteIniInt("Startup", "FirstRunWizardShown", 1);
  const std::vector<std::pair<int, int>>& items = newsFeedItems();
  WriteIniInt("NewsFeedControl", "ItemCount", static_cast<int>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d", items[i].first, items[i].second);
    WriteIniString("NewsFeedControl", ("Item_" + std::to_string(i)).c_str(), text);
  }
  WriteIniInt("NewsFeedControl", "Settings", s.NewsFeedSettings);
  if (font && loadedFont) *loadedFont = *font;
  return true;
}
