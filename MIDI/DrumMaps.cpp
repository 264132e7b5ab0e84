#include "MIDI/DrumMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>
#include <vector>

#include "MIDI/MidiEditorServices.h"
#include "core/FileRequester.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "platform/base/Log.h"
#include "platform/base/Profile.h"
#include "platform/base/TextEncoding.h"

namespace {

// The General MIDI drum names of notes 13 to 84; the other notes have none.
constexpr int kFirstGMNote = 13;
const char* const kGMNamed[] = {
    "Surdo Muted",
    "Surdo Open",
    "High Q",
    "Whipslap",
    "Scratch Push",
    "Scratch Pull",
    "Finger Slap",
    "Click Noise",
    "Metronome Click",
    "Metronome Bell",
    "Sequencer Click Lo",
    "Sequencer Click Hi",
    "Brush Tap",
    "Brush Swirl L",
    "Brush Slap",
    "Brush Swirl H",
    "Snare Roll",
    "Castanet",
    "Snare L",
    "Sticks",
    "Bass Drum Lo",
    "Open Rimshot",
    "Bass Drum 1",
    "Bass Drum 2",
    "Side Stick",
    "Snare 1",
    "Clap",
    "Snare 2",
    "Low Tom 1",
    "Closed HiHat",
    "Low Tom 2",
    "Pedal HiHat",
    "Mid Tom 1",
    "Open HiHat",
    "Mid Tom 2",
    "High Tom 1",
    "Long Crash 1",
    "High Tom 2",
    "Ryde Cym 1",
    "Chinese Cym",
    "Ride Bell",
    "Tambourine",
    "Splash Cym",
    "CowBell",
    "Crash Cym 2",
    "VibraSlap",
    "Ride Cym 2",
    "High Bongo",
    "Low Bongo",
    "Muted High Conga",
    "Open High Conga",
    "Low Conga",
    "High Timbale",
    "Low Timbale",
    "High Agogo",
    "Low Agogo",
    "Cabasa",
    "Maracas",
    "Short Whistle",
    "Long Whistle",
    "Short Guiro",
    "Long Guiro",
    "Claves",
    "High Wood Block",
    "Low Wood Block",
    "Muted Cuica",
    "Open Cuica",
    "Muted Triangle",
    "Open Triangle",
    "Shaker",
    "Jingle Bells",
    "Bell Tree",
};
constexpr int kGMNamedCount = static_cast<int>(sizeof kGMNamed / sizeof kGMNamed[0]);

struct GMGroup {
  int group;
  int notes[3];
};
const GMGroup kGMGroups[] = {{1, {17, 18, -1}}, {2, {25, 26, 27}}, {3, {42, 44, 46}},
                             {4, {73, 74, -1}}, {5, {71, 72, -1}}, {6, {81, 82, -1}}};

constexpr const char* kMapSection = "MAP";
constexpr const char* kMapFilter = "(*.map)|*.map|(*.*)|*.*||";

int g_mapFilterIndex = 0;  // the filter last chosen in MapFileRequester

DrumMap* asMap(ListNode* n) { return reinterpret_cast<DrumMap*>(n); }

int toInt(const std::string& s) {
  long v = 0;
  if (std::sscanf(s.c_str(), "%ld", &v) != 1) return 0;
  return static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// The key of rank `rank`: name + rank in decimal.
std::string key(const char* name, int rank) { return std::string(name) + std::to_string(rank); }

int messageBox(const char* text, const char* caption, MessageButtons buttons) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.buttons = buttons;
  return uiHook().messageBox(request);
}

}  // namespace

const char* GMDrumName(int note) {
  const int i = note - kFirstGMNote;
  return i >= 0 && i < kGMNamedCount ? kGMNamed[i] : "";
}

DrumMap* FindDrumMap(ProjektInfo* p, int32_t id) {
  if (!p || id == 0) return nullptr;
  if (p->drumMaps.head)
    for (ListNode* n = ListFirst(&p->drumMaps); n; n = ListNext(n))
      if (asMap(n)->id == id) return asMap(n);
  if (id != 1) return nullptr;
  DrumMap* map = CreateDrumMap(p);
  if (!map) return nullptr;
  map->id = 1;
  ResetDrumMapToGM(map);
  map->flags |= kDrumMapFactory;
  std::snprintf(map->name, sizeof map->name, "%s", "GM GeneralMIDI");
  return map;
}

void ResetDrumMapToGM(DrumMap* map) {
  if (!map) return;
  for (int k = 0; k < kDrumMapNotes; ++k) {
    DrumMapEntry fresh;
    fresh.pitch = fresh.outPitch = static_cast<uint8_t>(k);
    fresh.owner = map;
    fresh.instrName = GMDrumName(k);
    fresh.outChan = 9;
    fresh.colorIndex = 0;
    *map->entries[k] = fresh;
  }
  for (const GMGroup& g : kGMGroups)
    for (int note : g.notes)
      if (note >= 0) map->entries[note]->group = static_cast<int8_t>(g.group);
}

void SetDrumMapEntry(DrumMapEntry* e, const char* name, uint8_t pitch, uint8_t outPitch,
                     int8_t outChan, float velocityFactor, int8_t group) {
  if (!e) return;
  e->instrName = name ? name : "";
  e->pitch = pitch;
  e->outPitch = outPitch;
  e->outChan = outChan;
  e->velocityFactor = velocityFactor;
  e->group = group;
  e->muteSolo = 0;
  e->colorIndex = 0;
}

void CopyDrumMapEntry(DrumMapEntry* d, const DrumMapEntry* s) {
  if (!d || !s || d == s) return;
  d->muteSolo = s->muteSolo;
  d->colorIndex = s->colorIndex;
  d->instrName = s->instrName;
  d->pitch = s->pitch;
  d->outPitch = s->outPitch;
  d->outChan = s->outChan;
  d->velocityFactor = s->velocityFactor;
  d->group = s->group;
  d->usingGlobal = s->usingGlobal;
  d->quantize = s->quantize;
}

DrumMap* CopyDrumMap(DrumMap* d, const DrumMap* s) {
  if (!d || !s) return d;
  d->flags = s->flags | kDrumMapModified;
  std::memcpy(d->name, s->name, sizeof d->name);
  std::memcpy(d->order, s->order, sizeof d->order);
  for (int k = 0; k < kDrumMapNotes; ++k) CopyDrumMapEntry(d->entries[k], s->entries[k]);
  UpdateDrumMapSolo(d);
  return d;
}

int UpdateDrumMapSolo(DrumMap* map) {
  if (!map) return kDrumMapNotes;
  for (int k = 0; k < kDrumMapNotes; ++k) {
    if (map->entries[k]->muteSolo & 2) {
      map->anySolo = 1;
      return k;
    }
  }
  map->anySolo = 0;
  return kDrumMapNotes;
}

int DrumMapEntryOfRank(const DrumMap* map, int rank) {
  for (int k = kDrumMapNotes - 1; k >= 1; --k)
    if (map->order[k] == rank) return k;
  return 0;
}

void SwapDrumMapOrder(DrumMap* map, int a, int b) {
  if (!map) return;
  const int ka = DrumMapEntryOfRank(map, a);
  const int kb = DrumMapEntryOfRank(map, b);
  std::swap(map->order[ka], map->order[kb]);
  map->flags |= kDrumMapModified;
}

void MarkDrumMapNameEdited(DrumMap* map) {
  if (!map) return;
  const size_t n = strnlen(map->name, sizeof map->name);
  if (n < 62) {
    map->name[n] = '*';
    map->name[n + 1] = 0;
  }
}

int ApplyDrumMapToTrack(ProjektInfo* p, SampleInfo* track) {
  if (!p || !track) return 0;
  DrumMap* map = FindDrumMap(p, track->drumMapId);
  if (!map) return 0;
  // A source shared by several objects is rewritten once: twice would
  // scale its velocities twice.
  std::set<ProjektInfo*> done;
  int objects = 0;
  for (ListNode* n = ListFirst(&track->si_Objects); n && objects < track->si_ObjectCount;
       n = ListNext(n), ++objects) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_Kind != kEntryObject || !o->ple_Project || !(o->ple_Project->pi_Flags & 0x8))
      continue;
    ProjektInfo* source = o->ple_Project;
    MidiEventArray& events = source->midiEvents;
    if (!events.events || !done.insert(source).second) continue;
    for (int i = 0; i < events.count; ++i) {
      MidiEvent& e = events.events[i];
      const uint32_t status = e.message & 0xFF;
      const uint32_t type = status & 0xF0;
      if (type != 0x90 && type != 0x80) continue;
      const DrumMapEntry* entry = map->entries[(e.message >> 8) & 0x7F];
      uint32_t velocity = (e.message >> 16) & 0x7F;
      if (velocity != 0) {
        const double scaled = std::trunc(entry->velocityFactor * static_cast<double>(velocity));
        velocity = static_cast<uint32_t>(std::clamp(scaled, 1.0, 127.0));
      }
      uint32_t newStatus = status;
      if (entry->outChan >= 0) newStatus = type + static_cast<uint32_t>(entry->outChan & 0x0F);
      e.message = (e.message & 0xFF000000u) | velocity << 16 |
                  static_cast<uint32_t>(entry->outPitch & 0x7F) << 8 | newStatus;
    }
  }
  return static_cast<int>(done.size());
}

std::string DrumMapBaseName(const std::string& fileName) {
  size_t cut = fileName.find(".map");
  if (cut == std::string::npos) cut = fileName.find(".MAP");
  return cut == std::string::npos ? fileName : fileName.substr(0, cut);
}

DrumMap* ReadDrumMapFile(ProjektInfo* p, const std::filesystem::path& path, const std::string& name,
                         std::string* error) {
  auto fail = [&](const std::string& why) -> DrumMap* {
    if (error) *error = why;
    return nullptr;
  };
  std::error_code ec;
  if (!p) return fail("no active project");
  if (!std::filesystem::is_regular_file(path, ec)) return fail("the file does not exist");
  plat::ProfileEntries keys = plat::getProfileSection(kMapSection, path);
  if (keys.empty()) return fail("the file has no section \"MAP\"");
  // Every value is read first: a damaged file creates nothing.
  struct Rank {
    bool present = false;
    int pitch = 0;
    std::string name;
    int raster = 0, length = 0, display = 0;
    bool lengthDot = false, rasterDot = false, displayDot = false, usingGlobal = false;
    int outPitch = 0, outChan = -1;
  };
  std::vector<Rank> ranks(kDrumMapNotes);
  const auto value = [&](const char* k, int rank) {
    return plat::getProfileString(kMapSection, key(k, rank), "0", path, 256);
  };
  for (int count = 0; count < kDrumMapNotes; ++count) {
    Rank& r = ranks[static_cast<size_t>(count)];
    // A rank without its "Pitch" key names no entry: it changes nothing.
    const std::string pitch = plat::getProfileString(kMapSection, key("Pitch", count), "", path);
    if (pitch.empty()) continue;
    r.present = true;
    r.pitch = toInt(pitch);
    if (r.pitch < 0 || r.pitch > 127)
      return fail("\"Pitch" + std::to_string(count) + "\" is " + pitch +
                  ", outside the notes 0 to 127");
    r.name = plat::utf8ToCp1252(value("InstrName", count));
    r.raster = toInt(value("Raster", count));
    r.length = toInt(value("Length", count));
    r.display = toInt(value("DisplayWidth", count));
    r.lengthDot = toInt(value("LengthDot", count)) != 0;
    r.rasterDot = toInt(value("RasterDot", count)) != 0;
    r.displayDot = toInt(value("DisplayWidthDot", count)) != 0;
    r.usingGlobal = toInt(value("UsingGlobal", count)) != 0;
    r.outPitch = std::clamp(toInt(value("OutPitch", count)), 0, 127);
    r.outChan = std::clamp(toInt(value("OutChan", count)) - 1, -1, 15);
  }
  DrumMap* map = CreateDrumMap(p);
  if (!map) return fail("no memory for the drum map");
  std::snprintf(map->name, sizeof map->name, "%s", name.c_str());
  for (int count = 0; count < kDrumMapNotes; ++count) {
    const Rank& r = ranks[static_cast<size_t>(count)];
    if (!r.present) continue;
    map->order[r.pitch] = static_cast<uint8_t>(count);
    DrumMapEntry* e = map->entries[r.pitch];
    e->instrName = r.name.substr(0, kDrumMapInstrNameChars);
    SetQuantizeGrid(&e->quantize, r.raster, 0);
    SetQuantizeGrid(&e->quantize, r.length, 1);
    SetQuantizeGrid(&e->quantize, r.display, 2);
    e->quantize.dotted[1] = r.lengthDot;
    e->quantize.dotted[0] = r.rasterDot;
    e->quantize.dotted[2] = r.displayDot;
    e->usingGlobal = r.usingGlobal;
    e->outPitch = static_cast<uint8_t>(r.outPitch);
    e->outChan = static_cast<int8_t>(r.outChan);
  }
  return map;
}

bool WriteDrumMapFile(const DrumMap* map, const std::filesystem::path& path) {
  if (!map) return false;
  plat::ProfileEntries entries;
  entries.reserve(kDrumMapNotes * 11);
  for (int i = 0; i < kDrumMapNotes; ++i) {
    const DrumMapEntry* e = map->entries[DrumMapEntryOfRank(map, i)];
    const QuantizeOptions& q = e->quantize;
    const auto put = [&](const char* k, int v) {
      entries.emplace_back(key(k, i), std::to_string(v));
    };
    put("Pitch", e->pitch);
    entries.emplace_back(key("InstrName", i), plat::cp1252ToUtf8(e->instrName));
    put("Raster", GetQuantizeGridIndex(&q, 0));
    put("Length", GetQuantizeGridIndex(&q, 1));
    put("DisplayWidth", GetQuantizeGridIndex(&q, 2));
    put("LengthDot", q.dotted[1] ? 1 : 0);
    put("RasterDot", q.dotted[0] ? 1 : 0);
    put("DisplayWidthDot", q.dotted[2] ? 1 : 0);
    put("UsingGlobal", e->usingGlobal ? 1 : 0);
    put("OutPitch", e->outPitch);
    entries.emplace_back(key("OutChan", i),
                         e->outChan < 0 ? std::string("-1") : std::to_string(e->outChan + 1));
  }
  // The old file stays until the new one is whole.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  std::error_code ec;
  std::filesystem::remove(temporary, ec);
  if (!plat::writeProfileSection(kMapSection, entries, temporary)) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    plat::log(plat::LogLevel::Warning, "cannot write the drum map %s: %s", path.c_str(),
              ec.message().c_str());
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

bool MapFileRequester(char* outPath, const char* title, char* folder, char* fileName,
                      const char* filter) {
  FileRequesterQuery query;
  query.mode = FileRequesterQuery::Mode::Open;
  query.title = title ? title : "";
  query.filter = filter ? filter : "";
  query.filterIndex = g_mapFilterIndex;
  std::string start = folder ? folder : "";
  if (!start.empty() && (start.back() == '\\' || start.back() == '/')) start.pop_back();
  query.folder = start;
  query.name = fileName ? fileName : "";
  const FileRequesterAnswer answer = fileRequesterHook().ask(query);
  if (answer.paths.empty()) return false;
  g_mapFilterIndex = answer.filterIndex;
  const std::filesystem::path& chosen = answer.paths.front();
  if (fileName) std::snprintf(fileName, kPathBytes, "%s", chosen.filename().c_str());
  if (folder) {
    std::string dir = chosen.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    std::snprintf(folder, kPathBytes, "%s", dir.c_str());
  }
  if (outPath) std::snprintf(outPath, kPathBytes, "%s", chosen.c_str());
  return true;
}

DrumMap* LoadDrumMapFile(ProjektInfo* p) {
  if (!p) return nullptr;
  char folder[kPathBytes], fileName[kPathBytes];
  std::snprintf(folder, sizeof folder, "%s", GetPathById(108));
  std::snprintf(fileName, sizeof fileName, "%s", "*.map");
  if (!MapFileRequester(nullptr, "Load Map...", folder, fileName, kMapFilter)) return nullptr;
  const std::filesystem::path path = std::filesystem::path(folder) / fileName;
  std::string error;
  DrumMap* map = ReadDrumMapFile(p, path, DrumMapBaseName(fileName), &error);
  if (!map) {
    const std::string text = "Cannot load the drum map " + path.string() + ": " + error;
    plat::log(plat::LogLevel::Warning, "%s", text.c_str());
    MessageBoxText(text.c_str(), kMbOk | kMbIconError);
    return nullptr;
  }
  RefreshMidiEditorForObject(p, 0);
  return map;
}

bool SaveDrumMapFile(DrumMap* map) {
  if (!map) return false;
  char folder[kPathBytes], fileName[kPathBytes];
  std::snprintf(folder, sizeof folder, "%s", GetPathById(108));
  if (map->name[0])
    std::snprintf(fileName, sizeof fileName, "%s.map", map->name);
  else
    std::snprintf(fileName, sizeof fileName, "%s", "*.map");
  if (!MapFileRequester(nullptr, "Save Map...", folder, fileName, kMapFilter)) {
    messageBox("Konnte nicht speichern", "ERROR", MessageButtons::Ok);
    return false;
  }
  const std::filesystem::path path =
      std::filesystem::path(folder) / (DrumMapBaseName(fileName) + ".map");
  std::error_code ec;
  if (std::filesystem::exists(path, ec) &&
      messageBox("File already exist, Overwrite?", "Question...", MessageButtons::YesNo) != kIdYes)
    return false;
  if (!WriteDrumMapFile(map, path)) {
    messageBox("Konnte nicht speichern", "ERROR", MessageButtons::Ok);
    return false;
  }
  map->flags &= ~kDrumMapModified;
  RefreshMidiEditorForObject(nullptr, 0);
  return true;
}

bool DeleteDrumMapWithPrompt(ProjektInfo* p, DrumMap** current) {
  if (!p || !current || !*current) return false;
  DrumMap* map = *current;
  std::vector<SampleInfo*> users;
  int tracks = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n && tracks < p->pi_Mode; n = ListNext(n), ++tracks)
    if (reinterpret_cast<SampleInfo*>(n)->drumMapId == map->id)
      users.push_back(reinterpret_cast<SampleInfo*>(n));
  if (!users.empty()) {
    const char* format = LoadTextById(
        41831, "Map is used by %d tracks. Shall the mapping be transfered to the MIDI data?");
    char text[512];
    std::snprintf(text, sizeof text, format, static_cast<int>(users.size()));
    const int answer = ThreeReq(text, 41832, 21248, 41833, 0);
    if (answer == 2) return false;
    for (SampleInfo* t : users) {
      if (answer == 1) ApplyDrumMapToTrack(p, t);
      if (answer == 1 || answer == 5) t->drumMapId = 0;
    }
  } else if ((map->flags & kDrumMapModified) && TwoReqId(41834, 21247, 21248, nullptr, 0) != 1) {
    return false;
  }
  RefreshMidiEditorForObject(p, 0);
  PostMidiEditorRefresh();
  ListRemove(&map->node, &p->drumMapCount, -2);
  FreeDrumMap(map);
  ListNode* first = ListFirst(&p->drumMaps);
  *current = first ? asMap(first) : nullptr;
  return true;
}
