#include "AudioEffects/MixerSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <strings.h>

#include "AudioEffects/ChannelSettings.h"
#include "DSP/ProjectToolHooks.h"
#include "core/ProjectRecords.h"
#include "core/SettingsIni.h"
#include "core/ProjectLifecycle.h"

namespace {

constexpr uint32_t kTrackArmed = 0x100;  // si_TrackFlags
constexpr int kDefaultInput = 0;
constexpr int kDefaultOutput = -1;  // setTrackOutput: the default output device
constexpr int kStereoInput = 4;     // si_RecordChannelMode
constexpr int kPanLeft = -32768;
// A hard right pan: the pan range ends at 32767 (32768 would lie outside it).
constexpr int kPanRight = 32767;

// The VIP's tracks in order, the master track (the last) excluded.
std::vector<SampleInfo*> MixerTracks(ProjektInfo* project) {
  std::vector<SampleInfo*> tracks;
  if (project->pi_Kind != kProjektKindVip) return tracks;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* t = reinterpret_cast<SampleInfo*>(n);
    if (!(t->si_TrackKind & kTrackKindMaster)) tracks.push_back(t);
  }
  return tracks;
}

int32_t BusFlags(ProjektInfo* project, SampleInfo* track) {
  const MixerSetupServices& s = mixerSetupServices();
  return s.trackBusFlags ? s.trackBusFlags(project, track) : 0;
}

// The value of "key=value" when the line holds that key followed by '=' and
// at least one character.
bool KeyValue(const char* line, const char* key, int* value) {
  const size_t n = std::strlen(key);
  if (std::strncmp(line, key, n) != 0 || line[n] != '=' || line[n + 1] == '\0') return false;
  *value = std::atoi(line + n + 1);
  return true;
}

void SetArmed(SampleInfo* track, bool armed) {
  if (armed)
    track->si_TrackFlags |= kTrackArmed;
  else
    track->si_TrackFlags &= ~kTrackArmed;
}

}  // namespace

MixerSetupServices& mixerSetupServices() {
  static MixerSetupServices services;
  return services;
}

void ResetMixerSetupTable(MixerSetupData* setup, int count) {
  if (!setup) return;
  setup->tracks.assign(count > 0 ? count : 1000, MixerSetupTrack{});
}

int ReadMixerSetupFile(const char* path, MixerSetupData* setup, int flags) {
  if (!path || !setup) return 0;
  std::string name = path;
  if (flags & 1) name = std::string(FxPresetFolder()) + name;
  if (flags & 2) name += ".mis";
  setup->DevicePlayRecord = 0;
  setup->DeviceStartTrack = 1;
  setup->DeviceTracks = 0;
  ResetMixerSetupTable(setup, static_cast<int>(setup->tracks.size()));
  std::ifstream in(name, std::ios::binary);
  if (!in) return 0;

  struct Key {
    const char* key;
    int32_t MixerSetupData::*field;
  };
  static const Key kKeys[] = {
      {"DeviceMode", &MixerSetupData::DeviceMode},
      {"DevicePlayRecord", &MixerSetupData::DevicePlayRecord},
      {"KeepTracks", &MixerSetupData::KeepTracks},
      {"KeepBusses", &MixerSetupData::KeepBusses},
      {"KeepAuxes", &MixerSetupData::KeepAuxes},
      {"Tracks", &MixerSetupData::Tracks},
      {"SubmixBusses", &MixerSetupData::SubmixBusses},
      {"AuxBusses", &MixerSetupData::AuxBusses},
      {"KeepMasters", &MixerSetupData::KeepMasters},
      {"MasterMode", &MixerSetupData::MasterMode},
      {"DeviceStartTrack", &MixerSetupData::DeviceStartTrack},
      {"DeviceTracks", &MixerSetupData::DeviceTracks},
  };
  int reading = 0;
  int current = -1;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const char* text = line.c_str();
    int value = 0;
    if (KeyValue(text, "MixerSetup", &value)) {
      reading = value;
      continue;
    }
    if (reading != 1) continue;
    bool matched = false;
    for (const Key& k : kKeys) {
      if (KeyValue(text, k.key, &value)) {
        setup->*k.field = value;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (KeyValue(text, "Track", &value)) {
      current = value;
      continue;
    }
    if (current < 0 || current >= static_cast<int>(setup->tracks.size())) continue;
    MixerSetupTrack& t = setup->tracks[current];
    if (KeyValue(text, "Bus", &value)) {
      if (value) t.flags |= kMixerSetupSubmixBus;
    } else if (KeyValue(text, "Aux", &value)) {
      if (value) t.flags |= kMixerSetupAuxBus;
    } else if (KeyValue(text, "2Bus", &value)) {
      if (value) t.flags |= kMixerSetupToBus;
    } else if (KeyValue(text, "2Surround", &value)) {
      t.surround = value;
    } else if (KeyValue(text, "Output", &value)) {
      t.output = value;
    } else if (KeyValue(text, "Input", &value)) {
      t.input = value;
    }
  }
  return 1;
}

bool WriteMixerSetupFile(const char* path, const MixerSetupData& s) {
  if (!path) return false;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "MixerSetup=%d\n", 1);
  std::fprintf(f, "DeviceMode=%d\n", s.DeviceMode);
  std::fprintf(f, "DevicePlayRecord=%d\n", s.DevicePlayRecord);
  std::fprintf(f, "DeviceStartTrack=%d\n", s.DeviceStartTrack);
  std::fprintf(f, "DeviceTracks=%d\n", s.DeviceTracks);
  std::fprintf(f, "KeepTracks=%d\n", s.KeepTracks);
  std::fprintf(f, "KeepBusses=%d\n", s.KeepBusses);
  std::fprintf(f, "KeepAuxes=%d\n", s.KeepAuxes);
  std::fprintf(f, "Tracks=%d\n", s.Tracks);
  std::fprintf(f, "SubmixBusses=%d\n", s.SubmixBusses);
  std::fprintf(f, "AuxBusses=%d\n", s.AuxBusses);
  std::fprintf(f, "KeepMasters=%d\n", s.KeepMasters);
  std::fprintf(f, "MasterMode=%d\n", s.MasterMode);
  for (size_t i = 0; i < s.tracks.size(); ++i) {
    const MixerSetupTrack& t = s.tracks[i];
    std::fprintf(f, "\nTrack=%d\n", static_cast<int>(i));
    std::fprintf(f, "Bus=%d\n", (t.flags & kMixerSetupSubmixBus) ? 1 : 0);
    std::fprintf(f, "Aux=%d\n", (t.flags & kMixerSetupAuxBus) ? 1 : 0);
    std::fprintf(f, "2Bus=%d\n", (t.flags & kMixerSetupToBus) ? 1 : 0);
    std::fprintf(f, "2Surround=%d\n", t.surround);
    std::fprintf(f, "Output=%d\n", t.output);
    std::fprintf(f, "Input=%d\n", t.input);
  }
  std::fputc('\n', f);
  const bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

MixerTrackCounts CountMixerTracks(ProjektInfo* project) {
  MixerTrackCounts c;
  if (!project) return c;
  for (SampleInfo* t : MixerTracks(project)) {
    const int32_t flags = BusFlags(project, t);
    if (flags & kMixerSetupSubmixBus)
      ++c.submixBusses;
    else if (flags & kMixerSetupAuxBus)
      ++c.auxBusses;
    else
      ++c.tracks;
  }
  return c;
}

int ApplyMixerSetup(ProjektInfo* project, MixerSetupData* setup) {
  const MixerSetupServices& s = mixerSetupServices();
  if (!project || !setup || project->pi_Kind != kProjektKindVip) return 0;
  const bool hasMaster =
      s.hasMasterSection ? s.hasMasterSection(project) : ExistingMasterSection(project) != nullptr;
  if (!hasMaster) return 0;

  // Missing tracks are added; tracks are never removed.
  const MixerTrackCounts have = CountMixerTracks(project);
  if (s.insertTracks) {
    if (!setup->KeepTracks && setup->Tracks > have.tracks)
      s.insertTracks(project, setup->Tracks - have.tracks, 2);
    if (!setup->KeepBusses && setup->SubmixBusses > have.submixBusses)
      s.insertTracks(project, setup->SubmixBusses - have.submixBusses, 0x10002);
    if (!setup->KeepAuxes && setup->AuxBusses > have.auxBusses)
      s.insertTracks(project, setup->AuxBusses - have.auxBusses, 0x20002);
  }
  if (!setup->KeepMasters && s.setMaster) {
    if (setup->MasterMode == 0) s.setMaster(project, false);
    if (setup->MasterMode == 1) s.setMaster(project, true);
  }

  const int mode = setup->DeviceMode;
  const std::vector<SampleInfo*> tracks = MixerTracks(project);
  const int n = static_cast<int>(tracks.size());
  int first = setup->DeviceStartTrack - 1;
  if (first < 0) first = project->pi_CurrentTrack;
  const int span = setup->DeviceTracks > 0 ? setup->DeviceTracks : n;
  if (mode != 0 && first >= 0) {
    const int inputs = s.inputDeviceCount ? s.inputDeviceCount() : 0;
    const int outputs = s.outputDeviceCount ? s.outputDeviceCount() : 0;
    const bool shift = s.shiftHeld && s.shiftHeld();
    const bool haveTable = !setup->tracks.empty();
    int f = 0;
    for (int i = first; i < n && f < span; ++i) {
      SampleInfo* t = tracks[i];
      if (s.isTrackExcluded && s.isTrackExcluded(project, t)) continue;
      const MixerSetupTrack* entry =
          i < static_cast<int>(setup->tracks.size()) ? &setup->tracks[i] : nullptr;

      if (setup->DevicePlayRecord > 0) {
        int input = kDefaultInput, channelMode = kStereoInput;
        bool marked = false, changeInput = true;
        switch (mode) {
          case 1:
            marked = f == 0;
            break;
          case 2:
            if (f < inputs) input = f, marked = true;
            break;
          case 3:
            if (entry && entry->input >= 0)
              input = entry->input < inputs ? entry->input : kDefaultInput;
            else
              changeInput = false;
            break;
          case 4:
            if (f < 2 * inputs) input = f / 2, channelMode = (f % 2) ? 2 : 1, marked = true;
            break;
          case 6:
            channelMode = 1;
            break;
          default:
            changeInput = false;
        }
        if (changeInput) {
          t->si_RecordInput = input;
          t->si_RecordChannelMode = channelMode;
        }
        if (shift && (mode == 1 || mode == 2 || mode == 4)) SetArmed(t, marked);
      }

      if (setup->DevicePlayRecord != 1 && !(BusFlags(project, t) & kMixerSetupToBus) &&
          s.setTrackOutput) {
        switch (mode) {
          case 1:
            s.setTrackOutput(project, t, kDefaultOutput);
            break;
          case 2:
            s.setTrackOutput(project, t, f < outputs ? f : kDefaultOutput);
            break;
          case 3:
            if (haveTable && entry && entry->output >= 0 && !(entry->flags & kMixerSetupToBus))
              s.setTrackOutput(project, t,
                               entry->output < outputs ? entry->output : kDefaultOutput);
            break;
          case 4:
          case 6:
            if (f < 2 * outputs) {
              s.setTrackOutput(project, t, mode == 4 ? f / 2 : kDefaultOutput);
              if (s.setTrackPan) s.setTrackPan(project, t, (f % 2) ? kPanRight : kPanLeft);
            } else {
              s.setTrackOutput(project, t, kDefaultOutput);
            }
            break;
          default:
            break;
        }
      }
      ++f;
    }
  }
  if (s.refresh) s.refresh(project);
  return 1;
}

std::vector<std::string> ListMixerSetupPresets() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(FxPresetFolder(), ec)) {
    const std::filesystem::path& p = e.path();
    if (strcasecmp(p.extension().string().c_str(), ".mis") == 0 && e.is_regular_file(ec))
      names.push_back(p.stem().string());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return names;
}

int LoadMixerSetupPreset(ProjektInfo* project, int presetIndex, int mode) {
  std::string name;
  if (presetIndex == -2) {
    name = GetIniString("Factors", "NewVIPMixerSetup", "");
  } else {
    const std::vector<std::string> presets = ListMixerSetupPresets();
    if (presetIndex >= 0 && presetIndex < static_cast<int>(presets.size()))
      name = presets[presetIndex];
  }
  // A name is a file of the preset folder, never a path elsewhere.
  if (name.empty() || name.find('/') != std::string::npos) return 0;
  MixerSetupData setup;
  if (!ReadMixerSetupFile(name.c_str(), &setup, 3)) return 0;
  if (mode == -1) return (setup.MasterMode >> 1) & 1;
  const MixerSetupServices& s = mixerSetupServices();
  // Without the mixer's setup record the name stays unstored; the setup
  // still applies.
  if (s.storeSetupName) {
    const std::string stored = name.substr(0, 99);
    if (!s.storeSetupName(project, stored.c_str())) return 1;
  }
  ApplyMixerSetup(project, &setup);
  return 1;
}
