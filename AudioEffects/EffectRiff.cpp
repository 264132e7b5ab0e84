// Effects in RIFF form: one LIST "AFXE" per effect with its 32-byte "FXHD"
// header and a LIST "AFXD" of "AFXP" parameters, LIST "FXUL" blocks of
// interface buffers and user data, and for a chain its members as nested
// entries. Older data are upgraded while they are read, by the load/save
// version word of each entry. Main thread, playback of the owner stopped.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectLists.h"
#include "core/RiffFile.h"
#include "core/ShellHooks.h"

namespace {

constexpr FOURCC kAfxe = MakeFourCC('A', 'F', 'X', 'E');
constexpr FOURCC kAfxd = MakeFourCC('A', 'F', 'X', 'D');
constexpr FOURCC kFxhd = MakeFourCC('F', 'X', 'H', 'D');
constexpr FOURCC kAfxp = MakeFourCC('A', 'F', 'X', 'P');
constexpr FOURCC kFxul = MakeFourCC('F', 'X', 'U', 'L');
constexpr FOURCC kFxuh = MakeFourCC('F', 'X', 'U', 'H');
constexpr FOURCC kFxud = MakeFourCC('F', 'X', 'U', 'D');

constexpr unsigned kNoPosition = 0x80000000u;
constexpr unsigned kEditorWasOpen = 0x800;
constexpr unsigned kOptionNotStored = 0x2000;
constexpr unsigned kOptionNotRestored = 0x40000;
constexpr unsigned kOptionEditorVisible = 0x8000;
constexpr unsigned kTypeNotRestored = 0x10000000u;
constexpr int kFftLimit = 2 * 16384;

bool isFftBufferId(int id) { return (id >= 11 && id <= 16) || id == 50 || id == 51; }

bool near(float a, float b) { return std::fabs(a - b) <= 1e-6f; }

bool writeAll(HMMIO file, const void* data, int64_t bytes) {
  return mmioWrite(file, data, bytes) == bytes;
}

bool ascendOk(HMMIO file, MMCKINFO* chunk) {
  return mmioAscend(file, chunk, 0) == MMSYSERR_NOERROR;
}

// The header words of an effect about to be written.
void headerWords(IAudioEffect* e, unsigned count, uint8_t out[32]) {
  const unsigned options = e->GetOptions();
  unsigned type = static_cast<unsigned>(e->GetType(0));
  if (options & kOptionNotRestored) type |= kTypeNotRestored;
  PutLE32(out, kCurrentEffectDataVersion);
  PutLE32(out + 4, 0);
  PutLE32(out + 8, count);
  PutLE32(out + 12, type);
  PutLE32(out + 16, static_cast<unsigned>(e->GetSwitches()));
  PutLE32(out + 20, options);
  PutLE32(out + 24, 0);
  PutLE32(out + 28, 0);
}

// Reads the chunks of an "AFXD" list: parameters, blocks and (for a chain)
// nested entries. Unknown chunks are passed over. False on the first
// failure.
bool readDataList(CAudioEffect* effect, HMMIO file, MMCKINFO* data, CAudioEffChain* chain) {
  for (int guard = 0; guard < 1000000; ++guard) {
    MMCKINFO c{};
    if (mmioDescend(file, &c, data, 0) != MMSYSERR_NOERROR) return true;
    bool ok = true;
    if (c.ckid == kAfxp) {
      ok = effect->ReadRiffFormat(file, c.cksize) != 0;
    } else if (c.ckid == kFccList && c.fccType == kFxul) {
      ok = effect->LoadRiffBuffers(file, &c) != 0;
    } else if (chain && c.ckid == kFccList && c.fccType == kAfxe) {
      bool skipped = false;
      IAudioEffect* member = LoadEffectEntry(file, &c, chain, CurrentEffectLoadRecord(), &skipped);
      if (member && chain->GetKind() != 3) {
        chain->ChainAdd(member);
      } else if (member) {
        member->Release(false);
      } else if (!skipped) {
        return false;  // a member that cannot be read fails the chain
      }
      // LoadEffectEntry closed the entry.
      continue;
    }
    if (!ascendOk(file, &c)) return false;
    if (!ok) return false;
  }
  return false;
}

}  // namespace

int CAudioEffect::GetSettingsVersionText(char** text) {
  static thread_local char buffer[64];
  GetEffectDataVersionText(static_cast<unsigned>(settingsVersion_), buffer, sizeof buffer);
  if (text) *text = buffer;
  return 0;
}

// ---- Writing -------------------------------------------------------------------------

int CAudioEffect::SaveRiff(HMMIO file, int flags) {
  if (TestOptions(kOptionNotStored)) return 1;
  MMCKINFO entry{};
  entry.fccType = kAfxe;
  if (mmioCreateChunk(file, &entry, MMIO_CREATELIST) != MMSYSERR_NOERROR) return 0;
  uint8_t header[32];
  // The editor's visibility and place are brought up to date first.
  if (GetEditorWindow())
    SetEditorPosition(static_cast<int>(kNoPosition), static_cast<int>(kNoPosition));
  const bool visible = GetEditorWindow() != nullptr && IsEditorVisible(nullptr);
  if (visible)
    SetOptions(kOptionEditorVisible);
  else
    ClearOptions(kOptionEditorVisible);
  headerWords(this, static_cast<unsigned>(GetParameterCount(0, 0)), header);
  unsigned persistent = GetLE32(header + 16) & ~kEditorWasOpen;
  if (visible) persistent |= kEditorWasOpen;
  PutLE32(header + 16, persistent);
  int x = static_cast<int>(kNoPosition), y = static_cast<int>(kNoPosition);
  GetEditorPosition(&x, &y);
  PutLE32(header + 24, static_cast<unsigned>(x));
  PutLE32(header + 28, static_cast<unsigned>(y));
  MMCKINFO hd{};
  hd.ckid = kFxhd;
  bool ok = mmioCreateChunk(file, &hd, 0) == MMSYSERR_NOERROR && writeAll(file, header, 32);
  ok = ascendOk(file, &hd) && ok;
  if (ok) {
    MMCKINFO data{};
    data.fccType = kAfxd;
    ok = mmioCreateChunk(file, &data, MMIO_CREATELIST) == MMSYSERR_NOERROR;
    if (ok) {
      ok = SaveRiffParameters(file, flags) != 0;
      ok = ascendOk(file, &data) && ok;
    }
  }
  ok = ascendOk(file, &entry) && ok;
  return ok ? 1 : 0;
}

int CAudioEffect::SaveRiffParameters(HMMIO file, int flags) {
  bool ok = true;
  for (int i = 0; ok && i < GetParameterCount(0, 0); ++i) ok = SaveRiffParameter(file, i) != 0;
  if (!ok) return 0;
  if (IsDenoiserType(GetType(0))) {
    bool named = false;
    LockInterfaceBuffers();
    for (CAudioParameterBuffer* b = GetInterfaceBuffer(-10); b; b = GetInterfaceBuffer(-9)) {
      const int elements = b->GetCount(0);
      if (isFftBufferId(b->GetId()) && elements > kFftLimit) {
        auto& shell = shellHook();
        char line[256];
        if (!named) {
          std::snprintf(line, sizeof line, "Audio effect \"%s\" [%d]", GetName(), GetType(0));
          shell.WriteLogEntry(line, true, nullptr, nullptr);
          named = true;
        }
        std::snprintf(line, sizeof line,
                      "--> To big fft size related buffer detected (\"%s\" [%d] with %d elements)",
                      b->GetName(), b->GetId(), elements);
        shell.WriteLogEntry(line, false, nullptr, nullptr);
      }
      b->Unlock();
    }
    UnlockInterfaceBuffers();
  }
  LockInterfaceBuffers();
  for (CAudioParameterBuffer* b = GetInterfaceBuffer(-10); b; b = GetInterfaceBuffer(-9)) {
    ok = SaveRiffBuffer(file, b, (flags & 0xFF) != 0) != 0 && ok;
    b->Unlock();
  }
  UnlockInterfaceBuffers();
  if (!ok) return 0;
  // User block 0 is the effect's extra state; further blocks it has none.
  unsigned size = 0;
  const void* extra = GetExtraState(&size);
  if (extra && size > 0)
    ok = SaveRiffText(file, static_cast<const char*>(extra), size, 0, nullptr) != 0;
  return ok ? 1 : 0;
}

int CAudioEffect::SaveRiffParameter(HMMIO file, int index) {
  if (index < 0 || index >= parameterCount_) return 0;
  if (TestParameterFlags(index, 0x1)) return 1;  // not stored
  CAudioParameterFloat* p = parameters_[index];
  const int id = p->GetId();
  float min = 0, max = 0, def = 0;
  if (!GetParameterRange(id, &min, &max, &def, 0, 0)) return 0;
  uint8_t record[44] = {};
  PutLE32(record, static_cast<uint32_t>(id));
  std::strncpy(reinterpret_cast<char*>(record + 4), p->GetName(), 18);
  auto putFloat = [&record](int at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutLE32(record + at, bits);
  };
  putFloat(24, min);
  putFloat(28, max);
  putFloat(32, def);
  putFloat(36, GetParameterValue(id, nullptr, 0, 0));
  PutLE32(record + 40, static_cast<uint32_t>(p->GetParamAutomationLane()));
  MMCKINFO c{};
  c.ckid = kAfxp;
  if (mmioCreateChunk(file, &c, 0) != MMSYSERR_NOERROR) return 0;
  const bool ok = writeAll(file, record, 44);
  return ascendOk(file, &c) && ok ? 1 : 0;
}

int CAudioEffect::SaveRiffBuffer(HMMIO file, CAudioParameterBuffer* b, bool secondData) {
  if (!b) return 0;
  if (b->GetFlags() & 0x1) return 1;  // not stored
  const int which = secondData && b->GetSize(1) > 0 ? 1 : 0;
  const int size = b->GetSize(which);
  if (size <= 0) return 1;
  void* data = b->GetData(b->GetCount(which), which);
  if (!data) return 1;
  const int kind = b->GetType() == 5 || b->GetType() == 8 ? b->GetType() : 2;
  return SaveRiffText(file, static_cast<const char*>(data), static_cast<unsigned>(size), b->GetId(),
                      reinterpret_cast<void*>(static_cast<intptr_t>(kind)));
}

int CAudioEffect::SaveRiffText(HMMIO file, const char* data, unsigned size, int id, void* kind) {
  if (!data || size == 0) return 0;
  MMCKINFO list{};
  list.fccType = kFxul;
  if (mmioCreateChunk(file, &list, MMIO_CREATELIST) != MMSYSERR_NOERROR) return 0;
  uint8_t head[12];
  PutLE32(head, static_cast<uint32_t>(id));
  PutLE32(head + 4, size);
  PutLE32(head + 8, static_cast<uint32_t>(reinterpret_cast<intptr_t>(kind)));
  MMCKINFO h{};
  h.ckid = kFxuh;
  bool ok = mmioCreateChunk(file, &h, 0) == MMSYSERR_NOERROR && writeAll(file, head, 12);
  ok = ascendOk(file, &h) && ok;
  MMCKINFO d{};
  d.ckid = kFxud;
  if (ok) {
    ok = mmioCreateChunk(file, &d, 0) == MMSYSERR_NOERROR && writeAll(file, data, size);
    ok = ascendOk(file, &d) && ok;
  }
  ok = ascendOk(file, &list) && ok;
  return ok ? 1 : 0;
}

int SaveEffectChainEntry(HMMIO file, IAudioEffect* head, IAudioEffect* const* members, int count,
                         int flags) {
  auto* own = dynamic_cast<CAudioEffect*>(head);
  if (!file || !own || count < 0 || (count > 0 && !members)) return 0;
  if (own->TestOptions(kOptionNotStored)) return 1;
  MMCKINFO entry{};
  entry.fccType = kAfxe;
  if (mmioCreateChunk(file, &entry, MMIO_CREATELIST) != MMSYSERR_NOERROR) return 0;
  unsigned stored = 0;
  for (int i = 0; i < count; ++i)
    if (members[i] && !members[i]->TestOptions(kOptionNotStored)) ++stored;
  uint8_t header[32];
  headerWords(own, stored, header);
  MMCKINFO hd{};
  hd.ckid = kFxhd;
  bool ok = mmioCreateChunk(file, &hd, 0) == MMSYSERR_NOERROR && writeAll(file, header, 32);
  ok = ascendOk(file, &hd) && ok;
  if (ok) {
    MMCKINFO data{};
    data.fccType = kAfxd;
    ok = mmioCreateChunk(file, &data, MMIO_CREATELIST) == MMSYSERR_NOERROR;
    if (ok) {
      // The chain's own data counts like a member's: a list that cannot be
      // written whole is not reported written.
      ok = own->SaveRiffParameters(file, flags) != 0;
      for (int i = 0; ok && i < count; ++i) {
        IAudioEffect* m = members[i];
        if (!m || m->TestOptions(kOptionNotStored)) continue;
        ok = m->SaveRiff(file, flags) == 1;
      }
      ok = ascendOk(file, &data) && ok;
    }
  }
  ok = ascendOk(file, &entry) && ok;
  return ok ? 1 : 0;
}

int CAudioEffChain::SaveRiff(HMMIO file, int flags) {
  const std::vector<IAudioEffect*> members = ChainMembers(this);
  return SaveEffectChainEntry(file, this, members.data(), static_cast<int>(members.size()), flags);
}

// ---- Reading -------------------------------------------------------------------------

int CAudioEffect::ApplyStoredEffectOptions(unsigned version, unsigned stored) {
  if (version < 0x07160501u) return 1;
  if (stored == 0) return 0;
  const unsigned current = GetOptions();
  const unsigned keep = 0x1 | 0x2 | 0x400000 | 0x1000000;
  const unsigned word = stored | (current & keep & ~stored);
  ClearOptions(0xFFFFFFFFu);
  SetOptions(word);
  return GetOptions() == word ? 1 : 0;
}

namespace {

// The data list of an entry (members of a chain go into `chain`), then the
// stored options.
int loadEntryData(CAudioEffect* effect, CAudioEffChain* chain, HMMIO file, MMCKINFO* entry,
                  unsigned a, unsigned f) {
  if (!file || !entry) return 0;
  MMCKINFO data{};
  if (mmioDescend(file, &data, entry, 0) == MMSYSERR_NOERROR) {
    if (data.ckid == kFccList && data.fccType == kAfxd) {
      const bool ok = readDataList(effect, file, &data, chain);
      if (!ascendOk(file, &data) || !ok) return 0;
    } else if (!ascendOk(file, &data)) {
      return 0;
    }
  }
  return effect->ApplyStoredEffectOptions(a, f);
}

}  // namespace

int CAudioEffect::LoadRiff(HMMIO file, MMCKINFO* entry, int a, int, int, int, int, int f, int, int,
                           int) {
  return loadEntryData(this, nullptr, file, entry, static_cast<unsigned>(a),
                       static_cast<unsigned>(f));
}

int CAudioEffChain::LoadRiff(HMMIO file, MMCKINFO* entry, int a, int, int, int, int, int f, int,
                             int, int) {
  return loadEntryData(this, this, file, entry, static_cast<unsigned>(a), static_cast<unsigned>(f));
}

int CAudioEffect::ReadRiffFormat(HMMIO file, unsigned size) {
  uint8_t r[44] = {};
  // An empty parameter chunk holds nothing to apply.
  if (size == 0) return 1;
  const int64_t want = std::min<int64_t>(size, 44);
  if (mmioRead(file, r, want) != want) return 0;
  int id = static_cast<int>(GetLE32(r));
  auto getFloat = [&r](int at) {
    const uint32_t bits = GetLE32(r + at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  };
  float value = getFloat(36);
  const int link = static_cast<int>(GetLE32(r + 40));
  bool notify = true;
  const int type = GetType(0);
  const unsigned version = static_cast<unsigned>(settingsVersion_);
  auto defaultOf = [this](int pid) {
    float mn = 0, mx = 0, d = 0;
    GetParameterRange(pid, &mn, &mx, &d, 0, 0);
    return d;
  };
  auto valueOf = [this](int pid) { return GetParameterValue(pid, nullptr, 0, 0); };
  const bool oldRange = version < 192008903u && id >= 16 && id <= 23;
  const bool renumber = version < 192009010u;
  if (type == 236 || type == 237 || type == 400) {
    if (id == 17 || id == 25) return 1;
    if (id == 15 && near(value, 3.0f)) value = 4.0f;
  } else if (type == 234) {
    if (version < 0x0B180000u)
      for (int pair : {23, 31, 39, 47})
        if (id == pair && !near(valueOf(pair - 1), 7.0f)) value = 0.0f;
  } else if (type == 238) {
    if ((id == 76 || id == 86 || id == 96 || id == 106) && near(value, 3.0f)) value = 2.0f;
  } else if (type == 148) {
    if (id == 1 && version < 0x0B181000u) value = std::fmax(-12.0f, std::fmin(12.0f, value));
  } else if (type == 150) {
    notify = false;
  } else if (IsFFTFilterType(type)) {
    if (oldRange) value = defaultOf(id);
    if (version == 0x0B182000u) {
      if (IAudioEffect* wrapped = GetWrappedEffect()) {
        const int dehisser = NoiseCompoundDehisserType(wrapped->GetType(0));
        IAudioEffect* member = nullptr;
        {
          CChainReadLock read(wrapped);
          member = wrapped->ChainFindByType(dehisser, 0x40);
        }
        if (member && !near(member->GetParameterValue(15, nullptr, 0, 0), 2.0f))
          member->SetParameterValue(15, 2.0f, true, false, 0, 0);
        wrapped->Release(false);
      }
    }
    if (renumber && (id == 50 || id == 51)) id += 5;
  } else if (IsDenoiserType(type)) {
    if (oldRange) value = defaultOf(id);
    if (id == 31 || id == 34) notify = false;
  } else if (IsDehisserType(type)) {
    if (oldRange) value = defaultOf(id);
    if (id == 34 || id == 15) notify = false;
    if (renumber && (id == 50 || id == 51)) id += 5;
  } else if (type == 242) {
    if (oldRange) value = defaultOf(id);
    if (renumber && (id == 50 || id == 51)) id += 5;
  } else if (type == 240) {
    if (oldRange) value = defaultOf(id);
    if (id == 1013 && version < 192009008u) SetParameterValue(1030, 0.0f, false, false, 0, 0);
    if (id == 1019 && version < 192009009u)
      SetParameterValue(1031, valueOf(1017) > 0.5f ? valueOf(1018) : value, true, false, 0, 0);
    if (renumber && (id == 50 || id == 51)) id += 5;
  } else if (type == 241) {
    if (id == 1017) value = 1.0f;
    if (id == 1013 && version < 192009008u) SetParameterValue(1030, 0.0f, false, false, 0, 0);
  } else if (type == 239) {
    if (id == 8) {
      if (near(value, 1.0f))
        value = 512.0f;
      else if (near(value, 2.0f))
        value = 1024.0f;
      else if (near(value, 3.0f))
        value = 2048.0f;
      SetParameterValue(27, value, false, false, 0, 0);
      id = 26;
    }
  }
  if (id < 0) return 1;
  float mn = 0, mx = 0, d = 0;
  if (!GetParameterRange(id, &mn, &mx, &d, 0, 0)) return 1;
  if (valueOf(id) != value) SetParameterValue(id, value, notify, false, 0, 0);
  SetParameterAutomationLane(id, link);
  return 1;
}

int CAudioEffect::LoadRiffBuffers(HMMIO file, MMCKINFO* list) {
  MMCKINFO h{};
  if (mmioDescend(file, &h, list, 0) != MMSYSERR_NOERROR || h.ckid != kFxuh || h.cksize < 12)
    return 0;
  uint8_t head[12];
  const bool headOk = mmioRead(file, head, 12) == 12;
  if (!ascendOk(file, &h) || !headOk) return 0;
  const int id = static_cast<int>(GetLE32(head));
  const int64_t size = GetLE32(head + 4);
  const int kind = static_cast<int>(GetLE32(head + 8));
  MMCKINFO d{};
  if (mmioDescend(file, &d, list, 0) != MMSYSERR_NOERROR) return 1;
  if (d.ckid != kFxud) {
    ascendOk(file, &d);
    return 0;
  }
  // The block must lie in the chunk and in the file.
  if (size > d.cksize || static_cast<int64_t>(d.dwDataOffset) + size > file->size()) {
    ascendOk(file, &d);
    return 0;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const bool read = mmioRead(file, bytes.data(), size) == size;
  if (!ascendOk(file, &d) || !read) return 0;
  if (kind == 0) return id == 0 && SetExtraState(bytes.data(), static_cast<unsigned>(size)) == 0;
  if (kind != 2 && kind != 5 && kind != 8) return 1;
  CAudioParameterBuffer* b = GetInterfaceBuffer(id);
  if (!b) return 1;
  if (b->GetType() == kind) {
    const bool resize = CAudioParameterBuffer::ResizeOnLoad(size, b->GetSize(0));
    b->SetData(bytes.data(), static_cast<int>(size), 0, 1, resize);
  }
  b->Unlock();
  return 1;
}
