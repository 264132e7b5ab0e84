#include "MIDI/SmfExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MIDI/SmfStream.h"
#include "MIDI/SmfTrackReader.h"
#include "MIDI/TempoMap.h"
#include "arranger/model/MarkerEntries.h"
#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/SettingsFiles.h"
#include "core/Texts.h"

namespace {

constexpr int kDefaultDivision = 384;
constexpr size_t kMaxMetaText = 254;

struct Collected {
  std::vector<TSMFEvent> events;
  void add(TSMFEvent e) { events.push_back(std::move(e)); }
  // Time order; equal times keep the order in which they were added.
  void sort() {
    std::stable_sort(events.begin(), events.end(),
                     [](const TSMFEvent& a, const TSMFEvent& b) { return a.quarterPos < b.quarterPos; });
  }
};

TSMFEvent tempoEvent(double quarter, double bpm) {
  TSMFEvent e;
  e.metaFlag = 1;
  e.metaType = 0x51;
  e.metaLength = 3;
  e.quarterPos = quarter;
  const uint32_t us = uint32_t(60000000.0 / bpm);
  e.metaData[0] = uint8_t(us >> 16);
  e.metaData[1] = uint8_t(us >> 8);
  e.metaData[2] = uint8_t(us);
  return e;
}

TSMFEvent signatureEvent(double quarter, int numerator, int denominator) {
  TSMFEvent e;
  e.metaFlag = 1;
  e.metaType = 0x58;
  e.metaLength = 4;
  e.quarterPos = quarter;
  e.metaData[0] = uint8_t(numerator);
  e.metaData[1] = uint8_t(denominator > 0 ? int(std::log2(double(denominator))) : 2);
  e.metaData[2] = 0x24;
  e.metaData[3] = 8;
  return e;
}

bool atQuarterZero(const MarkerListEntry* m) {
  return m && std::fabs(m->mle_QuarterPosition) < 1e-9;
}

int64_t quarterSamples(ProjektInfo* vip, double quarter) {
  return int64_t(MusicalTimeToSamples(vip, quarter, nullptr, kMusicalQuarters));
}

// The tempo ramp from m to n as steps.
void addRampSteps(ProjektInfo* vip, const MarkerListEntry* m, const MarkerListEntry* n,
                  int interpolationPoints, Collected& track) {
  const double q = n->mle_QuarterPosition - m->mle_QuarterPosition;
  const double d = double(quarterSamples(vip, n->mle_QuarterPosition) -
                          quarterSamples(vip, m->mle_QuarterPosition));
  if (q <= 0 || m->mle_Tempo == n->mle_Tempo) return;
  const int p = std::max(interpolationPoints, 0) + 1;
  const int a = int(std::floor(q / 4.0)) * p;
  const int s = std::max(a, 3) - 1;
  const double h = d / (2.0 * s);
  const double rate = ProjectRate(vip);
  double x = m->mle_QuarterPosition;
  double t = m->mle_Tempo;
  double diff = 0.0;
  for (int i = 0; i < s; ++i) {
    const double length = i == 0 ? h : 2.0 * h;
    x += t / (rate * 60.0) * length;
    t = TempoAt(vip, m->mle_Start + int64_t((2.0 * i + 2.0) * h), nullptr);
    if (i == s - 2) {
      diff = n->mle_Tempo - t;
      t += 0.2 * diff;
    }
    if (i == s - 1) t = n->mle_Tempo - 0.4 * diff;
    if (t > 0) track.add(tempoEvent(x, t));
  }
}

double eventQuarter(const ProjektInfo* source, const MidiEvent& e) {
  if (e.quarterPos >= 0) return e.quarterPos;
  const double tempo = source->pi_Tempo >= 1 ? source->pi_Tempo : 120.0;
  return e.time * tempo / 60.0;
}

void reportWriteFailure(const char* path) {
  char text[kPathBytes + 96];
  std::snprintf(text, sizeof text, "%s\n%s", LoadTextById(0, "The MIDI file could not be written:"),
                path);
  MessageBoxText(text, 0);
}

}  // namespace

int WriteMidiFile(const char* pathIn, ProjektInfo* vip, ProjektInfo* source, bool askOverwrite,
                  unsigned flags, int interpolationPoints) {
  if (!source) return 0;
  if (!vip) flags &= ~kMidiExportTempoMap;
  if (vip) TempoStoreObjectMusicalPositions(vip, nullptr, 0, nullptr, nullptr);

  char path[kPathBytes] = "";
  if (!pathIn) {
    char folder[kPathBytes] = "";
    char name[kPathBytes] = "";
    std::snprintf(folder, sizeof folder, "%s", GetPathByIdStatic(8, nullptr, nullptr));
    std::snprintf(name, sizeof name, "%s", source->pi_Name);
    SetExtMID(name, 1);
    if (!FileRequester(21276, folder, name,
                       FilterText(LoadTextById(361, "MIDI Dateien (*.mid)|*.mid|Alle Dateien (*.*)|*.*||")),
                       kFileReqSave, nullptr, path))
      return 0;
    SetPathById(8, nullptr, folder);
  } else {
    std::snprintf(path, sizeof path, "%s", pathIn);
  }
  SetExtMID(path, 0);

  std::error_code ec;
  if (askOverwrite && std::filesystem::exists(path, ec)) {
    char text[kPathBytes + 200];
    std::snprintf(text, sizeof text,
                  LoadTextById(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?"),
                  path);
    if (TwoReq(text, 333, 21368, nullptr, 0) != 1) return 0;
  }

  const bool format1 = (flags & kMidiExportFormat1) != 0;
  int format = format1 ? 1 : 0;
  SmfFile* file = nullptr;
  if (SmfOpen(&file, path, &format, 'w') < 0) {
    reportWriteFailure(path);
    return 0;
  }
  const int division = source->pi_TicksPerQuarter > 0 ? source->pi_TicksPerQuarter : kDefaultDivision;
  SmfSetDivision(file, division);

  // --- The meta track -----------------------------------------------------------
  Collected meta;
  if (vip) {
    for (MarkerListEntry* m = GetFirstCursorEntry(vip, 0); m;
         m = ListNext(&m->mle_Node) ? MarkerFromNode(ListNext(&m->mle_Node)) : nullptr) {
      if (m->mle_Kind != kEntryMarker && m->mle_Kind != kEntryMarker2) continue;
      if (IsTempoMarker(m)) continue;
      TSMFEvent e;
      e.metaFlag = 1;
      e.metaType = 6;
      e.quarterPos = m->mle_QuarterPosition;
      const char* text = m->mle_Name ? m->mle_Name : m->mle_ShortName;
      e.text = *text ? text : "!";
      e.metaLength = uint8_t(e.text.size());
      meta.add(std::move(e));
    }
  }
  double baseTempo = vip ? BaseTempo(vip)->mle_Tempo : source->pi_Tempo;
  if (!(baseTempo > 0)) baseTempo = 120.0;
  auto writeTempoAtZero = [&](double bpm) {
    const uint32_t us = uint32_t(60000000.0 / bpm);
    const uint8_t b[3] = {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)};
    SmfWriteMetaEvent(file, 0, 0x51, b, 0);
  };
  if (!(flags & kMidiExportTempoMap)) {
    writeTempoAtZero(baseTempo);
  } else {
    MarkerListEntry* p = FindNextTempoMarker(vip, 0, nullptr);
    MarkerListEntry* n =
        p ? FindNextTempoMarker(vip, quarterSamples(vip, p->mle_QuarterPosition), p) : nullptr;
    auto tempoAt0 = [](const MarkerListEntry* m) {
      return atQuarterZero(m) && !(m->mle_TempoFlags & kTempoSignature);
    };
    auto signatureAt0 = [](const MarkerListEntry* m) {
      return atQuarterZero(m) && (m->mle_TempoFlags & (kTempoSignature | kTempoSignatureDiffers));
    };
    if (!tempoAt0(p) && !tempoAt0(n)) writeTempoAtZero(baseTempo);
    if (!signatureAt0(p) && !signatureAt0(n)) {
      const TSMFEvent sig = signatureEvent(0, vip->pi_BeatsPerBar > 0 ? vip->pi_BeatsPerBar : 4,
                                           vip->pi_BeatUnit > 0 ? vip->pi_BeatUnit : 4);
      SmfWriteMetaEvent(file, 0, 0x58, sig.metaData, 0);
    }
    for (MarkerListEntry* m = p; m;) {
      if (m->mle_TempoFlags & (kTempoSignature | kTempoSignatureDiffers))
        meta.add(signatureEvent(m->mle_QuarterPosition, m->mle_CueId > 0 ? m->mle_CueId : 4,
                                m->mle_Number2 > 0 ? m->mle_Number2 : 4));
      if (!(m->mle_TempoFlags & kTempoSignature) && m->mle_Tempo > 0)
        meta.add(tempoEvent(m->mle_QuarterPosition, m->mle_Tempo));
      if (n && !(n->mle_TempoFlags & kTempoSignature) && (n->mle_TempoFlags & kTempoInterpolate))
        addRampSteps(vip, m, n, interpolationPoints, meta);
      m = n;
      n = m ? FindNextTempoMarker(vip, m->mle_Start, m) : nullptr;
    }
  }

  MidiEventArray& events = source->midiEvents;
  if (!events.events) {
    SmfClose(&file);
    return 0;
  }

  // --- The events -----------------------------------------------------------------
  std::vector<uint8_t> tags;  // file track n >= 1 holds tags[n - 1]
  if (format1) {
    std::set<uint8_t> set;
    CollectSourceTags(events.events, events.count, &set);
    tags.assign(set.begin(), set.end());
  }
  std::vector<Collected> tracks(1 + tags.size());
  tracks[0] = std::move(meta);
  std::map<uint8_t, size_t> trackOfTag;
  for (size_t i = 0; i < tags.size(); ++i) trackOfTag[tags[i]] = i + 1;

  StartProgress(0, int64_t(events.count) * 2, 367, 0, 0, 0);
  for (int i = 0; i < events.count; ++i) {
    const MidiEvent& m = events.events[i];
    const uint8_t status = uint8_t(m.message & 0xFF);
    if (status == 0xFF || (status >= 0x10 && status <= 0x1F) || status < 0x80) continue;
    if (IsMidiEventDeleted(m)) continue;
    TSMFEvent e;
    e.quarterPos = eventQuarter(source, m);
    e.status = status;
    e.data1 = uint8_t(m.message >> 8);
    e.data2 = uint8_t(m.message >> 16);
    e.data3 = uint8_t(m.message >> 24);
    const size_t track = format1 ? trackOfTag[uint8_t(m.sourceTag & 0xFF)] : 0;
    tracks[track].add(std::move(e));
    UpdateProgress(i, 0, 0);
  }

  SmfWriteMetaEvent(file, 0, 0x7F, "Corvadyne", 0);
  for (size_t t = 0; t < tracks.size(); ++t) {
    std::string name;
    bool named = true;
    if (!format1 || !vip) {
      name = source->pi_Name;
    } else if (t == 0) {
      name = "MetaTrack";
    } else {
      SampleInfo* track = GetVipTrack(vip, tags[t - 1]);
      if (track)
        name = track->si_Name;
      else
        named = false;
    }
    if (named) SmfWriteMetaEvent(file, int(t), 3, name.c_str(), 0);
    else SmfWriteTrackEvents(file, int(t), nullptr, 0, nullptr);
    Collected& c = tracks[t];
    c.sort();
    int64_t previous = 0;
    for (const TSMFEvent& e : c.events) {
      int64_t ticks = int64_t(e.quarterPos * division + 0.5);
      if (ticks < previous) ticks = previous;
      const int32_t delta = int32_t(std::min<int64_t>(ticks - previous, 0x0FFFFFFF));
      previous = ticks;
      if (e.metaFlag) {
        if (e.metaType >= 1 && e.metaType <= 15) {
          const std::string text = e.text.substr(0, kMaxMetaText);
          SmfWriteMetaEvent(file, int(t), e.metaType, text.c_str(), delta);
        } else {
          SmfWriteMetaEvent(file, int(t), e.metaType, e.metaData, delta);
        }
      } else {
        const SmfEvent out{delta, e.status, e.data1, e.data2, e.data3};
        SmfWriteTrackEvents(file, int(t), &out, 1, &source->sysExList);
      }
    }
  }
  EndProgress();
  if (SmfClose(&file) != 0) {
    reportWriteFailure(path);
    return 0;
  }
  char folder[kPathBytes];
  char name[kPathBytes];
  SplitPathDirName(path, folder, name);
  std::snprintf(source->pi_Path, kPathBytes, "%s", folder);
  std::snprintf(source->pi_Name, kPathBytes, "%s", name);
  source->pi_Changes = 0;
  NotifyProjectChanged(source);
  return 1;
}
