#include "AudioEffects/EffectFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "AudioEffects/EffectChainChecks.h"
#include "AudioEffects/IAudioEffect.h"
#include "AudioEffects/Vocoder.h"
#include "core/ProjectRecords.h"
#include "core/SampleFileIO.h"
#include "platform/base/Log.h"

namespace fs = std::filesystem;

namespace {

constexpr int kVocoderType = 242;
constexpr int kCarrierBytes = 260;

IAudioEffect* VocoderOf(IAudioEffect* chain) {
  if (!chain) return nullptr;
  IAudioEffect* v =
      chain->GetType(0) == kVocoderType ? chain : chain->ChainFindByType(kVocoderType, 0);
  return v && v->GetKind() != 4 ? v : nullptr;
}

int IndexOfNoCase(const std::vector<std::string>& list, const std::string& path) {
  for (size_t i = 0; i < list.size(); ++i)
    if (strcasecmp(list[i].c_str(), path.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

bool SetCarrier(IAudioEffect* vocoder, const std::string& path) {
  if (path.size() >= kCarrierBytes) return false;
  vocoder->SetInterfaceBufferText(path.c_str(), CVocoder::kCarrierPath, 0);
  return true;
}

}  // namespace

int BeatMarkerKindOfName(const MarkerListEntry* marker) {
  if (!marker) return 0x8000;
  if (marker->mle_Flags & 0x40000000) return 32;
  const char* name = marker->mle_Name ? marker->mle_Name : marker->mle_ShortName;
  if (!name || !*name) return 0x8000;
  struct Kind {
    const char* name;
    int kind;
  };
  static const Kind kKinds[] = {
      {"Data end", 2}, {"Loop end", 4}, {"Beat", 1}, {"Quar", 16}, {"Bar", 8}};
  for (const Kind& k : kKinds)
    if (strcasecmp(name, k.name) == 0) return k.kind;
  if (std::strstr(name, "Bar")) return 8;
  return 0x8000;
}

std::string ResampledEffectSampleName(const std::string& path, int sampleRate) {
  const fs::path p(path);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "#%02dkHz", sampleRate / 1000);
  return (p.parent_path() / (p.stem().string() + suffix + p.extension().string())).string();
}

std::string EffectCarrierFile(IAudioEffect* chain) {
  IAudioEffect* v = VocoderOf(chain);
  if (!v) return {};
  if (auto* vocoder = dynamic_cast<CVocoder*>(v); vocoder && !vocoder->OpenedPath().empty()) {
    std::error_code ec;
    if (fs::is_regular_file(vocoder->OpenedPath(), ec)) return vocoder->OpenedPath();
  }
  // A stored path is taken only as it stands when it is plain and absolute:
  // a path from a project file never reaches outside by "." or "..".
  char stored[kCarrierBytes + 1] = {};
  v->GetInterfaceBufferText(stored, CVocoder::kCarrierPath, kCarrierBytes);
  const fs::path given(stored);
  std::error_code ec;
  if (stored[0] && given.is_absolute() && given.lexically_normal() == given &&
      fs::is_regular_file(given, ec))
    return stored;
  return {};
}

void CollectEffectFiles(IAudioEffect** chains, int count, std::vector<std::string>* files,
                        int64_t* totalBytes, int* fileCount) {
  if (!chains || !files) return;
  for (int i = 0; i < count; ++i) {
    const std::string path = EffectCarrierFile(chains[i]);
    if (path.empty() || IndexOfNoCase(*files, path) >= 0) continue;
    files->push_back(path);
    if (fileCount) ++*fileCount;
    const int64_t bytes = GetLargeWaveFileSize(path.c_str());
    if (totalBytes && bytes > 0) *totalBytes += bytes;
  }
}

bool CopyEffectFiles(const char* destinationFolder, IAudioEffect** chains, int count,
                     std::vector<std::string>* oldPaths, std::vector<std::string>* newPaths) {
  if (!destinationFolder || !chains || !oldPaths || !newPaths) return false;
  bool ok = true;
  const fs::path folder = fs::path(destinationFolder) / "Vocoder";
  for (int i = 0; i < count; ++i) {
    if (!chains[i]) {
      ok = false;
      continue;
    }
    const std::string source = EffectCarrierFile(chains[i]);
    if (source.empty()) continue;
    IAudioEffect* vocoder = VocoderOf(chains[i]);
    const int known = IndexOfNoCase(*oldPaths, source);
    if (known >= 0 && known < static_cast<int>(newPaths->size())) {
      SetCarrier(vocoder, (*newPaths)[known]);
      continue;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path from(source);
    std::string ext = from.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    fs::path target;
    for (int n = 0; n < 100 && target.empty(); ++n) {
      char name[kCarrierBytes];
      std::snprintf(name, sizeof name, "%s_%02d%s", from.stem().string().c_str(), n, ext.c_str());
      if (!fs::exists(folder / name, ec)) target = folder / name;
    }
    bool copied = !target.empty() && target.string().size() < kCarrierBytes;
    if (copied) copied = fs::copy_file(from, target, fs::copy_options::none, ec) && !ec;
    if (!copied || !SetCarrier(vocoder, target.string())) {
      plat::log(plat::LogLevel::Warning, "carrier file %s not copied to %s", source.c_str(),
                folder.string().c_str());
      ok = false;
      continue;
    }
    oldPaths->push_back(source);
    newPaths->push_back(target.string());
  }
  return ok;
}

bool CopyProjectEffectFiles(ProjektInfo* vip, const char* folder) {
  if (!vip || !folder) return false;
  std::vector<std::string> oldPaths, newPaths;
  bool ok = true;
  // Empty chain slots are normal here: only copy failures count.
  const auto copy = [&](IAudioEffect** chains, int count) {
    for (int i = 0; chains && i < count; ++i)
      if (chains[i] && !CopyEffectFiles(folder, &chains[i], 1, &oldPaths, &newPaths)) ok = false;
  };
  int count = 0;
  IAudioEffect** chains = GetMasterChainArray(vip, &count);
  copy(chains, count);
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    chains = GetTrackChainArray(track, &count);
    copy(chains, count);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* object = reinterpret_cast<PlayListEntry*>(n);
      if (object->ple_Kind != kEntryObject) continue;
      chains = GetObjectChainArray(object, &count);
      copy(chains, count);
    }
  }
  return ok;
}
