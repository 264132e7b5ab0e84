#include "AudioEffects/EffectLists.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectModules.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/ShellHooks.h"

namespace {

constexpr FOURCC kAfxe = MakeFourCC('A', 'F', 'X', 'E');
constexpr FOURCC kFxhd = MakeFourCC('F', 'X', 'H', 'D');
constexpr FOURCC kFxst = MakeFourCC('F', 'X', 'S', 'T');
constexpr unsigned kReloading = 0x800000;
constexpr unsigned kTypeNotRestored = 0x10000000u;
constexpr unsigned kEditorWasOpen = 0x800;
constexpr unsigned kNoPosition = 0x80000000u;
// Old state arrays beyond this many words are refused.
constexpr unsigned kMaxOldStateWords = 1u << 20;

EffectCreateInfo* g_loadRecord = nullptr;
// How deep entries are nested in the one being read; a file may not nest
// chains deeper than kMaxEntryDepth.
int g_entryDepth = 0;
constexpr int kMaxEntryDepth = 16;

struct RecordScope {
  explicit RecordScope(EffectCreateInfo* r) : saved(g_loadRecord) {
    g_loadRecord = r;
    ++g_entryDepth;
  }
  ~RecordScope() {
    g_loadRecord = saved;
    --g_entryDepth;
  }
  EffectCreateInfo* saved;
};

bool ascendOk(HMMIO file, MMCKINFO* c) { return mmioAscend(file, c, 0) == MMSYSERR_NOERROR; }

std::vector<IAudioEffect*> membersOf(IAudioEffect* chain) {
  if (!chain || chain->GetKind() < 2) return {};
  return ChainMembers(chain);
}

bool isNoiseMember(int t) { return IsDenoiserType(t) || IsDehisserType(t) || IsFFTFilterType(t); }

// Shrinks the FFT-related buffers of a denoiser to what its FFT can hold.
void truncateFftBuffers(IAudioEffect* effect) {
  auto* base = dynamic_cast<CAudioEffect*>(effect);
  if (!base) return;
  base->LockInterfaceBuffers();
  for (CAudioParameterBuffer* b = base->GetInterfaceBuffer(-10); b;
       b = base->GetInterfaceBuffer(-9)) {
    const int id = b->GetId();
    const bool fft = (id >= 11 && id <= 16) || id == 50 || id == 51;
    const int count = b->GetCount(0);
    if (fft && count > 32768) {
      const int element = b->GetSize(0) / count;
      std::vector<uint8_t> keep(static_cast<size_t>(element) * 32768);
      b->ReadData(keep.data(), static_cast<int>(keep.size()));
      b->SetData(keep.data(), static_cast<int>(keep.size()), 0, 1, true);
    }
    b->Unlock();
  }
  base->UnlockInterfaceBuffers();
}

}  // namespace

EffectCreateInfo* CurrentEffectLoadRecord() { return g_loadRecord; }

void GetEffectDataVersionText(unsigned version, char* out, int size) {
  if (!out || size <= 0) return;
  const char* text = nullptr;
  switch (version) {
    case 0:
      text = "no load/save version";
      break;
    case 0x06060201u:
      text = "Cor/Cdv x.x, 06.02.2001";
      break;
    case 0x07160501u:
      text = "Cor/Cdv x.x, 16.05.2001";
      break;
    case 0x0B140502u:
      text = "Cor/Cdv x.x, 14.05.2002";
      break;
    case 0x0B180000u:
      text = "Cor/Cdv 8.0, 01.07.2004";
      break;
    case 0x0B181000u:
      text = "Cor/Cdv 8.1, 04.01.2005";
      break;
    case 0x0B182000u:
      text = "Cor/Cdv 8.2, 01.04.2005";
      break;
    default:
      break;
  }
  if (text)
    std::snprintf(out, static_cast<size_t>(size), "%s", text);
  else
    std::snprintf(out, static_cast<size_t>(size), "0x%08x", version);
}

void MarkEffectsReloading(IAudioEffect** effects, int count, int set) {
  for (int i = 0; effects && i < count; ++i) {
    if (!effects[i]) continue;
    if (set)
      effects[i]->SetStateFlags(kReloading);
    else
      effects[i]->ClearStateFlags(kReloading);
  }
}

int SaveEffectList(HMMIO file, IAudioEffect** effects, int count, int, int flags) {
  if (!effects) return 0;
  bool any = false;
  for (int i = 0; i < count; ++i) any = any || effects[i] != nullptr;
  if (count > 0 && !any) return 1;
  if (!file || count <= 0) return 0;
  EffectCreateInfo info;
  info.modeBits = 16;
  info.sampleRate = 44100;
  IAudioEffect* chain = CreateAudioEffect(1, &info, 0, nullptr);
  if (!chain) return 0;
  chain->SetSwitches(0, false);
  chain->ClearOptions(0xFFFFFFFFu);
  chain->SetOptions(3);
  // The live effects are written as they are: putting them into the save
  // chain would give them its format while the engine may run them. Empty
  // slots are written as empty effects so the list keeps its places.
  std::vector<IAudioEffect*> members(static_cast<size_t>(count), nullptr);
  std::vector<IAudioEffect*> blanks;
  bool ok = true;
  for (int i = 0; ok && i < count; ++i) {
    if (effects[i]) {
      members[static_cast<size_t>(i)] = effects[i];
      continue;
    }
    IAudioEffect* blank = CreateAudioEffect(3, nullptr, 0, nullptr);
    ok = blank != nullptr;
    if (blank) blanks.push_back(blank);
    members[static_cast<size_t>(i)] = blank;
  }
  MMCKINFO list{};
  list.fccType = kFccAudioEffectList;
  if (ok) ok = mmioCreateChunk(file, &list, MMIO_CREATELIST) == MMSYSERR_NOERROR;
  if (ok) {
    ok = SaveEffectChainEntry(file, chain, members.data(), count, flags) == 1;
    ok = ascendOk(file, &list) && ok;
  }
  for (IAudioEffect* b : blanks) b->Release(false);
  chain->Release(false);
  return ok ? 1 : 0;
}

IAudioEffect* LoadEffectEntry(HMMIO file, MMCKINFO* entry, IAudioEffect* parent,
                              EffectCreateInfo* record, bool* skipped) {
  if (skipped) *skipped = false;
  if (!file || !entry) return nullptr;
  RecordScope scope(record);
  if (g_entryDepth > kMaxEntryDepth) {
    shellHook().WriteLogEntry("Effect data nested too deeply: entry refused", false, nullptr,
                              nullptr);
    ascendOk(file, entry);
    return nullptr;
  }
  IAudioEffect* effect = nullptr;
  bool created = false;
  bool ok = false;
  IAudioEffect* compoundParent = nullptr;
  uint8_t h[32] = {};
  MMCKINFO hd{};
  const bool haveHeader = mmioDescend(file, &hd, entry, 0) == MMSYSERR_NOERROR &&
                          hd.ckid == kFxhd && hd.cksize >= 32 && mmioRead(file, h, 32) == 32;
  if (haveHeader && ascendOk(file, &hd)) {
    int words[8];
    for (int i = 0; i < 8; ++i) words[i] = static_cast<int>(GetLE32(h + 4 * i));
    const unsigned version = static_cast<unsigned>(words[0]);
    const int type = static_cast<int>(static_cast<unsigned>(words[3]) & ~kTypeNotRestored);
    if (parent && parent->GetKind() == 3) {
      CChainReadLock read(parent);
      effect = parent->ChainFindByType(type, 0x40);
      if (isNoiseMember(type)) compoundParent = parent;
    } else if (!(static_cast<unsigned>(words[5]) & 0x40000)) {
      EffectCreateInfo info = record ? *record : EffectCreateInfo{};
      effect = CreateAudioEffect(static_cast<unsigned>(type), record ? &info : nullptr, 2,
                                 parent ? parent->GetHost() : nullptr);
      created = effect != nullptr;
    } else if (skipped) {
      // Stored as not to be restored: left out on purpose.
      *skipped = true;
    }
    if (effect) {
      effect->SetSettingsVersion(words[0]);
      ok = effect->LoadRiff(file, entry, words[0], words[1], words[2], words[3], words[4], words[5],
                            words[6], words[7], 0) == 1;
      const int t = effect->GetType(0);
      if (ok && IsNoiseCompoundType(t) && version < 192009001u) {
        CChainReadLock read(effect);
        IAudioEffect* dehisser = effect->ChainFindByType(NoiseCompoundDehisserType(t), 0x40);
        IAudioEffect* denoiser = effect->ChainFindByType(NoiseCompoundDenoiserType(t), 0x40);
        if (dehisser && denoiser && denoiser->GetType(0) == 350 &&
            std::fabs(dehisser->GetParameterValue(15, nullptr, 0, 0) - 2.0f) <= 1e-6f)
          dehisser->SetParameterValue(15, 11.0f, true, false, 0, 0);
      }
      if (ok && compoundParent && IsDenoiserType(t)) truncateFftBuffers(effect);
      if (ok && t == 171 && version < 192009009u) {
        EffectCreateInfo info = record ? *record : EffectCreateInfo{};
        IAudioEffect* enhancer = CreateAudioEffect(235, record ? &info : nullptr, 2, nullptr);
        // Without the new effect the old one stays as it was read.
        if (enhancer) {
          enhancer->SetSettingsVersion(words[0]);
          const int from[] = {0, 1, 2, 3, 4, 5};
          const int to[] = {13, 27, 30, 33, 36, 39};
          for (int i = 0; i < 6; ++i)
            enhancer->SetParameterValue(to[i], effect->GetParameterValue(from[i], nullptr, 0, 0),
                                        true, false, 0, 0);
          enhancer->SetParameterValue(7, 0.0f, true, false, 0, 0);
          if (created) effect->Release(false);
          effect = enhancer;
          created = true;
        }
      }
      if (ok) {
        effect->SetSwitches(words[4], false);
        const unsigned x = static_cast<unsigned>(words[6]), y = static_cast<unsigned>(words[7]);
        if (x != kNoPosition || y != kNoPosition) effect->SetEditorPositionRaw(words[6], words[7]);
        (void)kEditorWasOpen;
      }
    }
  }
  if (!ascendOk(file, entry)) ok = false;
  if (!ok && created && effect) {
    effect->Release(false);
    return nullptr;
  }
  if (compoundParent) return effect ? effect->Duplicate(0) : nullptr;
  return ok ? effect : nullptr;
}

int LoadEffectList(HMMIO file, MMCKINFO* aufx, IAudioEffect** effects, int count,
                   EffectCreateInfo* record) {
  if (!file || !aufx || !effects) return 0;
  IAudioEffect* source = nullptr;
  bool headerSeen = false;
  uint8_t oldHeader[32] = {};
  bool ok = true;
  for (int guard = 0; ok && guard < 100000; ++guard) {
    MMCKINFO c{};
    if (mmioDescend(file, &c, aufx, 0) != MMSYSERR_NOERROR) break;
    if (c.ckid == kFxhd) {
      std::memset(oldHeader, 0, sizeof oldHeader);
      const int64_t got = mmioRead(file, oldHeader, 32);
      const unsigned v = GetLE32(oldHeader);
      ok = got == 32 && (v == 0x01091000u || v == 0x02111000u || v == 0x03191000u);
      headerSeen = ok;
    } else if (c.ckid == kFxst) {
      if (headerSeen) {
        const unsigned words = GetLE32(oldHeader + 4);
        ok = words >= 2 && words <= kMaxOldStateWords && words * 4ull <= c.cksize &&
             static_cast<int64_t>(c.dwDataOffset) + int64_t{words} * 4 <= file->size();
        std::vector<unsigned> block(ok ? words : 0);
        if (ok) {
          std::vector<uint8_t> raw(static_cast<size_t>(words) * 4);
          ok = mmioRead(file, raw.data(), static_cast<int64_t>(raw.size())) ==
               static_cast<int64_t>(raw.size());
          for (unsigned i = 0; ok && i < words; ++i) block[i] = GetLE32(raw.data() + 4 * i);
          ok = ok && block[0] == words;
        }
        IAudioEffect* effect = ok ? CreateAudioEffect(block[1], nullptr, 0, nullptr) : nullptr;
        // A type that cannot be created fails the list.
        ok = ok && effect && effect->SetStateBlock(block.data()) == 0;
        if (effect) effect->FreeStateBlock();
        if (ok) {
          if (source) source->Release(false);
          source = effect;
        } else if (effect) {
          effect->Release(false);
        }
      }
    } else if (c.ckid == kFccList && c.fccType == kAfxe) {
      headerSeen = false;
      bool skipped = false;
      IAudioEffect* effect = LoadEffectEntry(file, &c, nullptr, record, &skipped);
      if (effect) {
        if (source) source->Release(false);
        source = effect;
      } else if (!skipped) {
        ok = false;  // an entry that cannot be read fails the list
      }
      continue;  // the entry is closed
    }
    // Any other chunk or LIST is passed over.
    if (!ascendOk(file, &c)) ok = false;
  }
  if (!ok || !source) {
    // Nothing read: the array keeps what it held.
    if (source) source->Release(false);
    return 0;
  }
  // The new list is read: the old effects go now.
  bool reloading = false;
  for (int i = 0; i < count; ++i) {
    if (!effects[i]) continue;
    reloading = reloading || (effects[i]->GetStateFlags() & kReloading);
    IAudioEffect* old = effects[i];
    effects[i] = nullptr;
    old->Release(false);
  }
  if (source) {
    std::vector<IAudioEffect*> members;
    if (source->GetKind() >= 2)
      members = membersOf(source);
    else
      members.push_back(source);
    for (int i = 0; i < count && i < static_cast<int>(members.size()); ++i) {
      effects[i] = members[static_cast<size_t>(i)]->Duplicate(0);
      if (effects[i] && reloading) effects[i]->SetStateFlags(kReloading);
    }
    source->Release(false);
  }
  return 1;
}

int SaveEffectListBytes(IAudioEffect** effects, int count, int flags, std::vector<uint8_t>* out) {
  if (!out) return 0;
  out->clear();
  HMMIO file = MmioFile::openMemory();
  const int ok = SaveEffectList(file, effects, count, 0, flags);
  if (ok) *out = file->bytes();
  mmioClose(file);
  return ok;
}

int LoadEffectListBytes(const uint8_t* bytes, size_t size, IAudioEffect** effects, int count,
                        EffectCreateInfo* record) {
  if (!bytes || size < 12) return 0;
  HMMIO file = MmioFile::openMemory(std::vector<uint8_t>(bytes, bytes + size));
  MMCKINFO list{};
  list.fccType = kFccAudioEffectList;
  int ok = 0;
  if (mmioDescend(file, &list, nullptr, MMIO_FINDLIST) == MMSYSERR_NOERROR &&
      static_cast<int64_t>(list.dwDataOffset) + list.cksize <= static_cast<int64_t>(size))
    ok = LoadEffectList(file, &list, effects, count, record);
  mmioClose(file);
  return ok;
}

// ---- Editors around a load ---------------------------------------------------------------

namespace {
int closeChains(IAudioEffect** chains, int count) {
  int open = 0;
  for (int i = 0; chains && i < count; ++i)
    if (chains[i]) open += chains[i]->CloseEditor(nullptr) > 0 ? 1 : 0;
  return open;
}
}  // namespace

int CloseObjectEffectEditors(PlayListEntry* object) {
  if (!object) return 0;
  return closeChains(static_cast<IAudioEffect**>(object->ple_EffectChain), object->ple_EffectCount);
}

int CloseTrackEffectEditors(SampleInfo* track, bool withObjects) {
  if (!track) return 0;
  int32_t* count = nullptr;
  IAudioEffect** array = TrackChainArray(track, &count);
  int open = closeChains(array, count ? *count : 0);
  if (withObjects)
    for (ListNode* o = track->si_Objects.head; o && o->succ; o = o->succ)
      open += CloseObjectEffectEditors(reinterpret_cast<PlayListEntry*>(o));
  return open;
}

int CloseProjectEffectEditors(ProjektInfo* project, bool withMaster, bool withTracks,
                              bool withObjects) {
  if (!project || project->pi_Kind != 2 || (project->pi_Flags & 0x4000000u)) return 0;
  int open = 0;
  if (withMaster) {
    int32_t* count = nullptr;
    IAudioEffect** array = MasterChainArray(project, &count);
    open += closeChains(array, count ? *count : 0);
  }
  if (withTracks)
    for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ)
      open += CloseTrackEffectEditors(reinterpret_cast<SampleInfo*>(n), withObjects);
  return open;
}

int ReopenEffectEditors(IAudioEffect** chains, int count, ProjektInfo* project, int ownerKind,
                        SampleInfo* track, PlayListEntry* object) {
  int opened = 0;
  for (int i = 0; chains && i < count; ++i) {
    IAudioEffect* chain = chains[i];
    if (!chain) continue;
    for (IAudioEffect* m : membersOf(chain)) {
      if (m->GetKind() == 4 || !(static_cast<unsigned>(m->GetSwitches()) & kEditorWasOpen))
        continue;
      EffectEditorOwner owner;
      owner.ownerKind = ownerKind;
      owner.project = project;
      owner.track = track;
      owner.object = object;
      OpenEffectEditor(m, chains, false, &owner);
      m->SetSwitches(static_cast<int>(static_cast<unsigned>(m->GetSwitches()) & ~kEditorWasOpen),
                     false);
      ++opened;
    }
  }
  return opened;
}

void ReopenProjectEffectEditors(ProjektInfo* project, bool withTracks, bool withObjects) {
  if (!project || project->pi_Kind != 2 || !GetEffectEditorHook().openEditor) return;
  int32_t* count = nullptr;
  IAudioEffect** master = MasterChainArray(project, &count);
  ReopenEffectEditors(master, count ? *count : 0, project, 4, nullptr, nullptr);
  if (!withTracks) return;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    int32_t* c = nullptr;
    IAudioEffect** array = TrackChainArray(track, &c);
    ReopenEffectEditors(array, c ? *c : 0, project, 3, track, nullptr);
    if (!withObjects) continue;
    for (ListNode* o = track->si_Objects.head; o && o->succ; o = o->succ) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      ReopenEffectEditors(static_cast<IAudioEffect**>(object->ple_EffectChain),
                          object->ple_EffectCount, project, 2, track, object);
    }
  }
}

int& ReplacedDeclickerCount() {
  static int count = 0;
  return count;
}

void ReportReplacedDeclickers(ProjektInfo* project, bool* headerPending) {
  int& count = ReplacedDeclickerCount();
  if (!project || project->pi_Kind != 2 || (project->pi_Flags & 0x4000000u) || count <= 0) return;
  char text[160];
  std::snprintf(text, sizeof text, "%d old declicker/decrackler effects were replaced.", count);
  MessageBoxText(text, kMbOk | kMbIconInformation);
  const std::filesystem::path path(project->pi_Path);
  const std::string log = path.stem().string();
  const std::string folder = path.parent_path().string();
  auto& shell = shellHook();
  if (headerPending && *headerPending) {
    shell.WriteLogEntry("Loading information...", true, log.c_str(), folder.c_str());
    *headerPending = false;
  }
  shell.WriteLogEntry(text, false, log.c_str(), folder.c_str());
  count = 0;
}
