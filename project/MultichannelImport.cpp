#include "project/MultichannelImport.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "arranger/model/ObjectPositions.h"
#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "core/WaveHeader.h"
#include "core/WaveProjectServices.h"
#include "platform/base/File.h"
#include "project/ObjectSources.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kReadBlockBytes = 4 * 1024 * 1024;

std::string g_importFolder;  // the remembered target folder

SampleInfo* firstChannel(ProjektInfo* p) {
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
    if (reinterpret_cast<SampleInfo*>(n)->si_OverviewLevel == 0)
      return reinterpret_cast<SampleInfo*>(n);
  return nullptr;
}

SampleInfo* trackAt(ProjektInfo* p, int index) {
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++i)
    if (i == index) return reinterpret_cast<SampleInfo*>(n);
  return nullptr;
}

// A group id no object of the VIP uses.
uint16_t freeGroupId(ProjektInfo* vip) {
  if (waveProjectServices().getFreeObjectGroupId)
    return static_cast<uint16_t>(waveProjectServices().getFreeObjectGroupId());
  uint16_t highest = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o; o = ListNext(o))
      highest = std::max(highest, reinterpret_cast<PlayListEntry*>(o)->ple_Group);
  return static_cast<uint16_t>(highest + 1);
}

// The source's format; false for what the import cannot take.
bool probe(const char* path, WaveFileInfo& info, int& outBits) {
  if (!path || !ReadWaveFileInfo(path, &info)) return false;
  const int inBytes = info.bits / 8;
  if (info.channels < 1 || info.channels > 99 || info.bits % 8 || inBytes < 1 || inBytes > 4 ||
      info.blockAlign != info.channels * inBytes)
    return false;
  if (info.bits != 8 && info.bits != 16 && info.bits != 24 && info.bits != 32) return false;
  outBits = info.bits;  // every kind keeps its width and its values
  return true;
}

// One question before anything is written; no file is replaced unasked.
bool confirmTargets(const std::vector<std::string>& targets) {
  std::error_code ec;
  std::string existing;
  for (const std::string& t : targets) {
    fs::path header = t;
    header.replace_extension(".HDP");
    if (existing.empty() && (fs::exists(t, ec) || fs::exists(header, ec)))
      existing = fs::exists(t, ec) ? t : header.string();
  }
  if (existing.empty()) return true;
  const std::string q = FormatTextArgs(
      LoadTextById(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?"),
      {existing});
  return TwoReq(q.c_str(), 333, 21368, nullptr, 0) != 0;
}

// Creates one mono wave project per target, fills them in one pass over
// the source and places them from the VIP's current track on at `at`.
int transferAndPlace(ProjektInfo* vip, const char* path, const WaveFileInfo& info, int outBits,
                     const std::vector<std::string>& targets, int64_t at,
                     std::vector<ProjektInfo*>* created) {
  const int channels = info.channels;
  const int inBytes = info.bits / 8;
  // A 32-bit integer source gives 32-bit integer channel files.
  const bool int32Source = info.bits == 32 && !info.isFloat;
  const int outBytes = outBits == 24 ? 3 : outBits / 8;
  const int64_t frames = info.dataBytes / info.blockAlign;
  std::error_code ec;
  std::vector<ProjektInfo*> projects;
  std::vector<SampleInfo*> samples;
  auto fail = [&] {
    for (ProjektInfo* p : projects) DeleteProjekt(p);
    return 0;
  };
  for (int i = 0; i < channels; ++i) {
    fs::path header = targets[static_cast<size_t>(i)];
    header.replace_extension(".HDP");
    fs::remove(header, ec);
    fs::remove(targets[static_cast<size_t>(i)], ec);
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Tracks = 1;
    r.np_Length = frames;
    r.np_Bits = outBits;
    r.np_FileKind = int32Source ? 1 : 0;
    r.np_SampleRate = static_cast<int32_t>(info.sampleRate);
    r.np_SampleFlags = kStorageNewFile | kSiWaveFile | kSiMono;
    const std::string f = fs::path(targets[static_cast<size_t>(i)]).parent_path().string();
    const std::string n = fs::path(targets[static_cast<size_t>(i)]).filename().string();
    std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "%s", n.c_str());
    r.np_Name = n.c_str();
    r.np_Folder = f.c_str();
    ProjektInfo* p = GlobalNewProjekt(&r);
    if (!p) return fail();
    projects.push_back(p);
    SampleInfo* s = firstChannel(p);
    if (!s) return fail();
    samples.push_back(s);
  }

  // One sequential pass over the source; every channel written in blocks.
  plat::File in;
  if (!in.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting,
               plat::FileFlags::Sequential))
    return fail();
  const int64_t blockFrames = std::max<int64_t>(1, kReadBlockBytes / info.blockAlign);
  std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(blockFrames * info.blockAlign)]);
  std::vector<std::unique_ptr<uint8_t[]>> outs;
  for (int c = 0; c < channels; ++c)
    outs.emplace_back(new uint8_t[static_cast<size_t>(blockFrames * outBytes)]);
  uiHook().beginProgress("", LoadTextById(21305, "Beim Konvertieren"), true);
  bool cancelled = false, ok = true;
  for (int64_t done = 0; done < frames && ok;) {
    const int64_t n = std::min(blockFrames, frames - done);
    const int64_t bytes = n * info.blockAlign;
    if (in.readAt(block.get(), static_cast<size_t>(bytes),
                  info.dataOffset + done * info.blockAlign) != bytes) {
      ok = false;
      break;
    }
    for (int c = 0; c < channels; ++c) {
      uint8_t* o = outs[static_cast<size_t>(c)].get();
      const uint8_t* src = block.get() + c * inBytes;
      if (inBytes == 2) {
        const auto* s16 = reinterpret_cast<const int16_t*>(block.get()) + c;
        auto* o16 = reinterpret_cast<int16_t*>(o);
        for (int64_t k = 0; k < n; ++k) o16[k] = s16[k * channels];
      } else {
        for (int64_t k = 0; k < n; ++k, src += info.blockAlign)
          std::memcpy(o + k * inBytes, src, static_cast<size_t>(inBytes));
      }
      // The file's own bytes: integers stay integers.
      if (!WriteSampleFileBytes(samples[static_cast<size_t>(c)], o, done * outBytes,
                                static_cast<int>(n * outBytes), 1)) {
        ok = false;
        break;
      }
    }
    done += n;
    uiHook().updateProgress(static_cast<double>(done) / static_cast<double>(frames), "");
    if (uiHook().progressCancelled()) {
      cancelled = true;
      break;
    }
  }
  uiHook().endProgress();
  if (!ok) return fail();
  for (size_t c = 0; c < projects.size(); ++c) {
    SaveWaveHeader(samples[c], projects[c], -1);
    projects[c]->pi_State &= ~kPiStateOverviewPending;
    projects[c]->pi_HasFileName = 1;
    FlushWaveProjectHeader(projects[c]);
  }
  if (created) *created = projects;
  if (cancelled || !vip) return 0;

  // Side by side from the current track on, one group.
  const int first = std::max(0, vip->pi_CurrentTrack);
  const uint16_t group = freeGroupId(vip);
  int trackCount = 0;
  for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n)) ++trackCount;
  if (first + channels > trackCount && waveProjectServices().insertVipTracks)
    waveProjectServices().insertVipTracks(vip, 2, first + channels - trackCount);
  for (int c = 0; c < channels; ++c) {
    SampleInfo* track = trackAt(vip, first + c);
    if (!track) break;
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
    if (!e) break;
    e->ple_Project = projects[static_cast<size_t>(c)];
    e->ple_Sample = samples[static_cast<size_t>(c)];
    e->ple_SourceStart = 0;
    e->ple_SourceEnd = frames;
    e->ple_StartZeit = at;
    e->ple_EndZeit = at + frames;
    e->ple_Group = group;
    e->ple_SavedGroup = group;
    SetPlayListEntryName(e, fs::path(targets[static_cast<size_t>(c)]).stem().c_str());
    LockSample(e->ple_Sample);
    InsertObjectSorted(track, e);
    vip->pi_Length = std::max(vip->pi_Length, e->ple_EndZeit);
  }
  MarkProjectModified(vip);
  return 0;
}

}  // namespace

int ImportMultichannelWaveToTracks(ProjektInfo* vip, const char* path,
                                   std::vector<ProjektInfo*>* created) {
  WaveFileInfo info;
  int outBits = 0;
  if (!probe(path, info, outBits)) return 0;
  const int channels = info.channels;

  // Target folder and name.
  char folder[kPathBytes], name[kPathBytes];
  std::snprintf(
      folder, sizeof folder, "%s",
      g_importFolder.empty() ? fs::path(path).parent_path().c_str() : g_importFolder.c_str());
  std::snprintf(name, sizeof name, "%s", fs::path(path).stem().c_str());
  std::snprintf(name + std::strlen(name), sizeof name - std::strlen(name), "%s", ".wav");
  if (!FileRequester(
          1089, folder, name,
          FilterText(LoadTextById(21265, "WAVE-Dateien (*.wav)|*.wav|Alle Dateien (*.*)|*.*||")),
          kFileReqSave, nullptr, nullptr))
    return 0;
  g_importFolder = folder;
  std::string title = fs::path(name).stem().string();
  char clean[kPathBytes];
  std::snprintf(clean, sizeof clean, "%s", title.c_str());
  SanitizeFileName(clean, 0);
  title = clean;

  std::vector<std::string> targets;
  for (int i = 0; i < channels; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "%02d", i + 1);
    std::string t = (fs::path(folder) / (title + n + ".wav")).string();
    if (strcasecmp(t.c_str(), path) == 0)
      t = (fs::path(folder) / (title + n + "_import.wav")).string();
    targets.push_back(t);
  }
  if (!confirmTargets(targets)) return 0;
  return transferAndPlace(vip, path, info, outBits, targets, vip ? vip->pi_RangeInfo.ri_Left : 0,
                          created);
}

ProjektInfo* SplitMultichannelWave(ProjektInfo* vip, const char* path, int a, int b) {
  (void)a;
  (void)b;
  WaveFileInfo info;
  int outBits = 0;
  if (!probe(path, info, outBits)) return nullptr;
  // take.wav gives take0.WAV, take1.WAV, ... beside it.
  const fs::path source(path);
  std::vector<std::string> targets;
  for (int i = 0; i < info.channels; ++i)
    targets.push_back(
        (source.parent_path() / (source.stem().string() + std::to_string(i) + ".WAV")).string());
  if (!confirmTargets(targets)) return nullptr;
  int64_t at = 0;
  if (vip) {
    // From the range start, or behind the content when a track is taken there.
    at = vip->pi_RangeInfo.ri_Left;
    const int64_t second = vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100;
    bool taken = false;
    int64_t contentEnd = 0;
    int index = 0;
    for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t), ++index)
      for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o;
           o = ListNext(o)) {
        auto* e = reinterpret_cast<PlayListEntry*>(o);
        contentEnd = std::max(contentEnd, e->ple_EndZeit);
        if (index >= vip->pi_CurrentTrack && index < vip->pi_CurrentTrack + info.channels &&
            e->ple_StartZeit < at + second && e->ple_EndZeit - e->ple_FadeOut > at)
          taken = true;
      }
    if (taken) at = contentEnd + second;
  }
  std::vector<ProjektInfo*> made;
  transferAndPlace(vip, path, info, outBits, targets, at, &made);
  return made.empty() ? nullptr : made.front();
}
