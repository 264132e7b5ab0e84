#include "project/MixerPresets.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/ProjectFileNames.h"
#include "core/ProgramState.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "project/ProjectFileFormat.h"
#include "project/ProjectFileMaster.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectFileSetups.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

int trackIndex(ProjektInfo* vip, SampleInfo* track) {
  int i = 0;
  for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n), ++i)
    if (reinterpret_cast<SampleInfo*>(n) == track) return i;
  return -1;
}

}  // namespace

int LastUndoSnapshotSlot(const ProjektInfo* vip) { return 8 + (vip->pi_SnapshotTurn == 0 ? 1 : 0); }

std::string SnapshotFilePath(int number) {
  // Path id 81 when the shell names one, else the program's temporary files.
  const char* snapshots = GetPathById(81);
  fs::path f = snapshots && *snapshots ? std::string(snapshots) : std::string(GetTempFilesFolder());
  std::error_code ec;
  fs::create_directories(f, ec);
  return (f / (number ? "snapshot" + std::to_string(number) + ".mix" : std::string("snapshot.mix")))
      .string();
}

int LoadMixerPresetFile(ProjektInfo* vip, const char* path, int slot, SampleInfo* track,
                        uint32_t flags) {
  if (!vip || !path) return 0;
  const bool snapshot = (slot >= 0 && slot <= 7) || slot == kSnapshotTemporarySlot;
  if (snapshot) {
    const int index = slot == kSnapshotTemporarySlot ? LastUndoSnapshotSlot(vip) : slot;
    std::vector<uint8_t> bytes;
    if (!LoadMixerSnapshot(vip, index, &bytes)) return 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size())))
      return 0;
  }
  if (!track) {
    // The mixer as it was goes into the undo ring first.
    StoreMixerSetup(vip, SnapshotFilePath(1).c_str(), kSnapshotTemporarySlot, nullptr);
    for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n))
      reinterpret_cast<SampleInfo*>(n)->si_State &= ~0x80u;
  }
  const int kind = CheckFile(path);
  if (kind != (track ? kFileKindTrackPreset : kFileKindMixerPreset)) return 0;
  uint32_t options = flags | 0x20 | (IsQuietMode() ? 8 : 0);
  ProjektInfo* read = nullptr;
  if (track) {
    options |= 0x20001;
    read = ReadProjectFile(path, nullptr, 0, vip, trackIndex(vip, track), 0, 0, &options);
  } else {
    options |= snapshot ? 5 : 1;
    const int64_t length = vip->pi_Length;
    read = ReadProjectFile(path, nullptr, 0, vip, 0, 0, 0, &options);
    vip->pi_Length = length;
  }
  return read ? 1 : 0;
}

int LoadMixerOrTrackPreset(ProjektInfo* vip, SampleInfo* track, uint32_t flags) {
  if (!vip) return 1;
  char folder[kPathBytes], name[kPathBytes];
  std::snprintf(folder, sizeof folder, "%s", vip->pi_Path);
  std::snprintf(name, sizeof name, "%s", vip->pi_Name);
  SetFileExtension(name, track ? ".TRK" : ".MIX", 1);
  const char* filter =
      track ? LoadTextById(20023, "Track Mixer Setup(*.trk)|*.trk;|Alle Dateien (*.*)|*.*||")
            : LoadTextById(20000, "Mixer Setup(*.mix)|*.mix;|Alle Dateien (*.*)|*.*||");
  const std::string f = filter;
  if (!FileRequester(20002, folder, name, FilterText(f.c_str()), 0, nullptr, nullptr)) return 1;
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", LastFileBuffer());
  SetFileExtension(path, track ? ".TRK" : ".MIX", 0);
  if (!track) flags |= 0x400;
  LoadMixerPresetFile(vip, path, -1, track, flags);
  return 1;
}

int LoadObjectFileCommand(ProjektInfo* vip) {
  if (!vip) return 0;
  char folder[kPathBytes], name[kPathBytes];
  std::snprintf(folder, sizeof folder, "%s", vip->pi_Path);
  std::snprintf(name, sizeof name, "%s", vip->pi_Name);
  SetExtOBJ(name, 1);
  const std::string filter =
      LoadTextById(350, "Objektdateien  (*.obj)|*.obj|All Files (*.*)|*.*||");
  if (!FileRequester(13, folder, name, FilterText(filter.c_str()), 0, nullptr, nullptr)) return 0;
  const std::string path = LastFileBuffer();
  if (CheckFile(path.c_str()) != kFileKindObjectFile) return 0;
  if (SysBase)
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
      reinterpret_cast<ProjektInfo*>(n)->pi_SourceNumber = -1;
  uint32_t options = 0x40000020;
  return ReadProjectFile(path.c_str(), nullptr, 1, vip, 0, 0, 0, &options) ? 1 : 0;
}

void FillFileRecordNames(SourceFileRecord& r, const uint8_t* chunk, size_t size) {
  auto text = [&](size_t at, size_t n) {
    return at + n <= size ? GetText(chunk, at, n) : std::string();
  };
  if (r.folder.empty()) r.folder = text(0, 130);
  if (r.name.empty()) r.name = text(130, 98);
  if (r.third.empty()) r.third = text(228, 30);
}

int ReadObjectFileInfo(const char* path, char* firstSource, uint8_t* objectRecord) {
  if (objectRecord) std::memset(objectRecord, 0, 456);
  if (firstSource) firstSource[0] = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  in.seekg(0, std::ios::end);
  const int64_t size = static_cast<int64_t>(in.tellg());
  auto readAt = [&](int64_t at, void* out, size_t n) {
    if (at < 0 || at + static_cast<int64_t>(n) > size) return false;
    in.seekg(at);
    return static_cast<bool>(in.read(static_cast<char*>(out), static_cast<std::streamsize>(n)));
  };
  uint8_t head[12];
  if (!readAt(0, head, 12)) return 0;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "KPRX", 4) != 0) return 1;
  const int64_t formEnd = std::min<int64_t>(size, 8 + static_cast<int64_t>(GetLE32(head + 4)));
  std::vector<SourceFileRecord> sources;
  bool haveObject = false;
  for (int64_t pos = 12; pos + 8 <= formEnd;) {
    uint8_t ch[12];
    if (!readAt(pos, ch, 8)) return 0;
    const int64_t bytes = GetLE32(ch + 4);
    const int64_t end = pos + 8 + bytes;
    if (end > formEnd) return 0;
    if (std::memcmp(ch, "LIST", 4) == 0 && bytes >= 4 && readAt(pos + 8, ch + 8, 4)) {
      const bool objs = std::memcmp(ch + 8, "objs", 4) == 0;
      const bool phys = std::memcmp(ch + 8, "phys", 4) == 0;
      for (int64_t c = pos + 12; (objs || phys) && c + 8 <= end;) {
        uint8_t sub[8];
        if (!readAt(c, sub, 8)) return 0;
        const int64_t n = GetLE32(sub + 4);
        if (c + 8 + n > end) return 0;
        if (objs && !haveObject && std::memcmp(sub, "objc", 4) == 0) {
          uint8_t rec[456] = {};
          if (!readAt(c + 8, rec, static_cast<size_t>(std::min<int64_t>(n, 456)))) return 0;
          if (objectRecord) std::memcpy(objectRecord, rec, sizeof rec);
          haveObject = true;
        } else if (phys && std::memcmp(sub, "file", 4) == 0) {
          std::vector<uint8_t> rec(static_cast<size_t>(n));
          if (n && !readAt(c + 8, rec.data(), rec.size())) return 0;
          SourceFileRecord r;
          FillFileRecordNames(r, rec.data(), rec.size());
          sources.push_back(r);
        }
        c += 8 + n + (n & 1);
      }
    }
    pos = end + (bytes & 1);
  }
  if (firstSource && !sources.empty()) {
    char joined[kPathBytes];
    JoinPath(sources[0].folder.c_str(), sources[0].name.c_str(), joined);
    std::snprintf(firstSource, kPathBytes, "%s", joined);
  }
  return 1;
}

int GetObjectFileLength(const char* path, int64_t* out) {
  if (out) *out = 0;
  uint8_t rec[456];
  if (!ReadObjectFileInfo(path, nullptr, rec)) return 0;
  if (out) *out = static_cast<int64_t>(GetI32(rec, 12)) - GetI32(rec, 8);
  return 1;
}
