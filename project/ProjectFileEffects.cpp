#include "project/ProjectFileEffects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectLists.h"
#include "AudioEffects/EffectPlayStart.h"
#include "AudioEffects/ModuleStates.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"
#include "core/ShellHooks.h"
#include "project/ProjectFileObjects.h"
#include "project/ProjectFileTracks.h"

namespace {

constexpr unsigned kKeptMemType = 8;

// The first LIST "AUFX" among whole chunks from `from`: its offset, or -1.
int64_t findList(const uint8_t* block, int64_t bytes, int64_t from, int64_t* whole) {
  for (int64_t at = from; block && at + 8 <= bytes;) {
    const uint32_t size = GetLE32(block + at + 4);
    const int64_t all = 8 + static_cast<int64_t>(size) + (size & 1);
    if (at + 8 + static_cast<int64_t>(size) > bytes) return -1;
    if (IsEffectListChunk(block + at, static_cast<size_t>(bytes - at))) {
      *whole = std::min(all, bytes - at);
      return at;
    }
    at += all;
  }
  return -1;
}

// Cuts [at, at + n) out of a kept block (allocated with MyGlobalAllocMemPtr).
bool cut(uint8_t*& block, int32_t& bytes, int64_t at, int64_t n) {
  std::vector<uint8_t> rest(block, block + at);
  rest.insert(rest.end(), block + at + n, block + bytes);
  uint8_t* fresh = nullptr;
  if (!rest.empty()) {
    fresh = static_cast<uint8_t*>(
        MyGlobalAllocMemPtr(static_cast<unsigned>(rest.size()), kKeptMemType));
    if (!fresh) return false;
    std::memcpy(fresh, rest.data(), rest.size());
  }
  MyGlobalFreeMemPtr(block, static_cast<unsigned>(bytes), kKeptMemType);
  block = fresh;
  bytes = static_cast<int32_t>(rest.size());
  return true;
}

void logLine(const std::string& folder, const std::string& name, const char* text) {
  shellHook().WriteLogEntry(text, false, name.empty() ? nullptr : name.c_str(),
                            folder.empty() ? nullptr : folder.c_str());
}

bool ensureSlots(IAudioEffect**& chains, int32_t& count) {
  if (chains && count > 0) return true;
  chains = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
  count = chains ? 1 : 0;
  return chains != nullptr;
}

bool anyChain(IAudioEffect* const* chains, int32_t count) {
  for (int32_t i = 0; chains && i < count; ++i)
    if (chains[i]) return true;
  return false;
}

// Whether a LIST "AUFX" holds effect data of this program (an entry or an
// old header); a list of other chunks only is kept as it came.
bool holdsEffectData(const uint8_t* list, int64_t whole) {
  for (int64_t at = 12; at + 8 <= whole;) {
    const uint32_t id = GetLE32(list + at);
    const uint32_t size = GetLE32(list + at + 4);
    if (id == MakeFourCC('F', 'X', 'H', 'D')) return true;
    if (id == kFccList && at + 12 <= whole &&
        GetLE32(list + at + 8) == MakeFourCC('A', 'F', 'X', 'E'))
      return true;
    at += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  return false;
}

// Reads the kept list of one owner into its chain array; the list leaves
// the kept chunks once it is read. A list that cannot be read stays kept
// and is written back as it came.
bool takeList(uint8_t*& block, int32_t& bytes, int64_t from, IAudioEffect** chains, int32_t count,
              EffectCreateInfo* info, bool* found) {
  int64_t whole = 0;
  const int64_t at = findList(block, bytes, from, &whole);
  *found = at >= 0 && holdsEffectData(block + at, whole);
  if (!*found) return true;
  MarkEffectsReloading(chains, count, 1);
  const int ok = LoadEffectListBytes(block + at, static_cast<size_t>(whole), chains, count, info);
  MarkEffectsReloading(chains, count, 0);
  if (!ok) return false;
  return cut(block, bytes, at, whole);
}

// Reads an owner's kept list into its chain array; a slot array made for
// the read goes again when nothing was read, so the owner shows no chains.
bool takeOwnerList(uint8_t*& block, int32_t& bytes, int64_t from, IAudioEffect**& chains,
                   int32_t& count, EffectCreateInfo* info) {
  const bool hadSlots = chains && count > 0;
  if (!ensureSlots(chains, count)) return true;
  bool found = false;
  const bool ok = takeList(block, bytes, from, chains, count, info, &found);
  if (!hadSlots && !(ok && found)) {
    std::free(chains);
    chains = nullptr;
    count = 0;
  }
  return ok;
}

int writeBytes(ProjectFileOut& out, IAudioEffect** chains, int32_t count) {
  return WriteEffectListChunk(out, chains, count);
}

}  // namespace

bool IsEffectListChunk(const uint8_t* c, size_t bytes) {
  return bytes >= 12 && GetLE32(c) == kFccList && GetLE32(c + 8) == kFccAudioEffectList;
}

void ReadProjectEffectLists(ProjektInfo* project, const std::string& folder,
                            const std::string& name) {
  if (!project || project->pi_Kind != 2) return;
  char text[200];
  // The master: its defaults, the stored list, then what the list lacks.
  if (!FirstMasterChain(project)) InitMasterAudioFX(project);
  int32_t* count = nullptr;
  IAudioEffect*** slot = GetMasterEffectChainSlot(project, &count, 0);
  if (slot && count && *slot && project->pi_PluginChunks) {
    EffectCreateInfo info;
    EffectCreateInfo* record = &info;
    MakeEffectCreateInfo(&record, project, nullptr, nullptr, nullptr);
    bool found = false;
    if (!takeList(project->pi_PluginChunks, project->pi_PluginChunkBytes, 0, *slot, *count, &info,
                  &found)) {
      logLine(folder, name, "The effect list of the master could not be read; its defaults stay.");
    }
  }
  CompleteMasterAudioFX(project);
  EnableMasterWrappers(project);
  int index = 0;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ, ++index) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    ChannelSettings* cs = GetTrackChannelSettings(track, 1);
    if (cs && track->si_FileChunks && track->si_FileChunkBytes > int32_t(kTrciBytes)) {
      int64_t whole = 0;
      if (findList(track->si_FileChunks, track->si_FileChunkBytes, kTrciBytes, &whole) >= 0) {
        EffectCreateInfo info;
        EffectCreateInfo* record = &info;
        MakeEffectCreateInfo(&record, project, track, nullptr, nullptr);
        if (!takeOwnerList(track->si_FileChunks, track->si_FileChunkBytes, kTrciBytes,
                           cs->effectChain, cs->effectCount, &info)) {
          std::snprintf(
              text, sizeof text,
              "The effect list of track %d could not be read; the track keeps its effects.",
              index + 1);
          logLine(folder, name, text);
        }
      }
    }
    int objectIndex = 0;
    for (ListNode* o = track->si_Objects.head; o && o->succ; o = o->succ, ++objectIndex) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      if (object->ple_Kind != kEntryObject || !object->ple_FileChunks ||
          object->ple_FileChunkBytes <= int32_t(kObjcBytes))
        continue;
      int64_t whole = 0;
      if (findList(object->ple_FileChunks, object->ple_FileChunkBytes, kObjcBytes, &whole) < 0)
        continue;
      auto*& chains = reinterpret_cast<IAudioEffect**&>(object->ple_EffectChain);
      EffectCreateInfo info;
      EffectCreateInfo* record = &info;
      MakeEffectCreateInfo(&record, project, track, object, nullptr);
      if (!takeOwnerList(object->ple_FileChunks, object->ple_FileChunkBytes, kObjcBytes, chains,
                         object->ple_EffectCount, &info)) {
        std::snprintf(text, sizeof text,
                      "The effect list of object %d of track %d could not be read.",
                      objectIndex + 1, index + 1);
        logLine(folder, name, text);
      }
    }
  }
  // The editors that were open when the file was written open again.
  ReopenProjectEffectEditors(project, true, true);
}

int WriteEffectListChunk(ProjectFileOut& out, IAudioEffect** chains, int32_t count) {
  if (!chains || count <= 0) return 1;
  std::vector<uint8_t> bytes;
  if (!SaveEffectListBytes(chains, count, 0, &bytes)) return 0;
  return bytes.empty() || out.put(bytes.data(), bytes.size()) ? 1 : 0;
}

namespace {
bool keptList(const uint8_t* block, int64_t bytes, int64_t from) {
  int64_t whole = 0;
  return findList(block, bytes, from, &whole) >= 0;
}
}  // namespace

// A track or object whose list stayed kept (it could not be read) gets no
// chains from it; chains it holds now were made since, and replace the kept
// list. Without chains the kept list is written back as it came.
bool TrackWritesEffectList(SampleInfo* track) {
  const ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs || !cs->effectChain || cs->effectCount <= 0) return false;
  return anyChain(cs->effectChain, cs->effectCount) ||
         !keptList(track->si_FileChunks, track->si_FileChunkBytes, kTrciBytes);
}

bool ObjectWritesEffectList(const PlayListEntry* object) {
  if (!object || !object->ple_EffectChain || object->ple_EffectCount <= 0) return false;
  return anyChain(static_cast<IAudioEffect* const*>(object->ple_EffectChain),
                  object->ple_EffectCount) ||
         !keptList(object->ple_FileChunks, object->ple_FileChunkBytes, kObjcBytes);
}

bool MasterWritesEffectList(ProjektInfo* project) {
  const MasterSection* m = ExistingMasterSection(project);
  return m && m->effectChain && m->effectCount > 0 &&
         !keptList(project->pi_PluginChunks, project->pi_PluginChunkBytes, 0);
}

int WriteTrackEffectList(ProjectFileOut& out, SampleInfo* track) {
  if (!TrackWritesEffectList(track)) return 1;
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  return writeBytes(out, cs->effectChain, cs->effectCount);
}

int WriteObjectEffectList(ProjectFileOut& out, PlayListEntry* object) {
  if (!ObjectWritesEffectList(object)) return 1;
  return writeBytes(out, static_cast<IAudioEffect**>(object->ple_EffectChain),
                    object->ple_EffectCount);
}

int WriteMasterEffectList(ProjectFileOut& out, ProjektInfo* project) {
  if (!MasterWritesEffectList(project)) return 1;
  MasterSection* m = ExistingMasterSection(project);
  return writeBytes(out, m->effectChain, m->effectCount);
}
