#include "AudioEffects/EffectPathCheck.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "AudioEffects/EffectChainChecks.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectFiles.h"
#include "AudioEffects/IAudioEffect.h"
#include "AudioEffects/Vocoder.h"
#include "core/FileRequester.h"
#include "core/ProjectRecords.h"
#include "core/ShellHooks.h"
#include "core/Requesters.h"
#include "core/Texts.h"
#include "core/UiHook.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_old, g_new;
int g_automatic = 0, g_user = 0;

void Record(const std::string& from, const std::string& to) {
  g_old.push_back(from);
  g_new.push_back(to);
}

int Remembered(const std::string& path) {
  for (size_t i = 0; i < g_old.size(); ++i)
    if (strcasecmp(g_old[i].c_str(), path.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

// The file requester until an existing file is chosen or the user cancels.
std::string EnterPath(const std::string& path, int filterTextId) {
  for (;;) {
    char folder[kPathBytes] = {}, name[kPathBytes] = {}, out[kPathBytes] = {};
    const fs::path p(path);
    std::snprintf(folder, sizeof folder, "%s", p.parent_path().string().c_str());
    std::snprintf(name, sizeof name, "%s", p.filename().string().c_str());
    if (!FileRequester(249, folder, name, static_cast<uintptr_t>(filterTextId), 0, nullptr, out))
      return {};
    std::error_code ec;
    if (out[0] && fs::is_regular_file(out, ec)) return out;
    if (MessageBoxText(LoadTextById(1209, "Invalid path, try again"), kMbRetryCancel) != kIdRetry)
      return {};
  }
}

}  // namespace

void ResetEffectPathLists() {
  g_old.clear();
  g_new.clear();
  g_automatic = g_user = 0;
}

const std::vector<std::string>& EffectPathOldList() { return g_old; }
const std::vector<std::string>& EffectPathNewList() { return g_new; }
int EffectPathAutomaticReplacements() { return g_automatic; }
int EffectPathUserReplacements() { return g_user; }

bool CheckEffectFilePath(EffectCheckContext* context, IAudioEffect* effect, int parameterId,
                         int filterTextId, const char* ownerText, const char* suffix,
                         const char* path, const char* alternative) {
  if (!context || !effect || !path) return false;
  const std::string old = path;
  const std::string owner = ownerText ? ownerText : "";
  const std::string effectName = effect->GetName() ? effect->GetName() : "";
  const std::string more = suffix ? suffix : "";
  std::string chosen;
  const int known = context->remember ? Remembered(old) : -1;
  if (known >= 0) {
    // The same path again: the remembered answer, without a question.
    chosen = g_new[known];
    Record(old, chosen);
  } else {
    bool enter = false;
    if (alternative && *alternative) {
      if (!context->ask) {
        chosen = alternative;
        ++g_automatic;
      } else {
        const std::string text = FormatTextArgs(
            LoadTextById(248,
                         "%s - Effect: %s%s\n\nPath is not valid:\n\"%s\".\n\nAlternative path "
                         "is available:\n\"%s\"."),
            {owner, effectName, more, old, alternative});
        const int answer = ThreeReq(text.c_str(), 1001, 1208, 1000, 0);
        if (answer == 1) {
          chosen = alternative;
          ++g_user;
        } else if (answer == 5) {
          enter = true;
        }
      }
    } else {
      const std::string text =
          FormatTextArgs(LoadTextById(247, "%s - Effect: %s%s\n\nPath is not valid:\n\"%s\"."),
                         {owner, effectName, more, old});
      enter = TwoReq(text.c_str(), 1000, 1208, nullptr, 0) == 1;
    }
    if (enter) {
      chosen = EnterPath(old, filterTextId);
      if (!chosen.empty()) ++g_user;
    }
    if (context->remember) Record(old, chosen);
  }
  if (chosen.empty() || chosen.size() >= kPathBytes) return false;
  effect->SetInterfaceBufferText(chosen.c_str(), parameterId, 0);
  return true;
}

bool FindVocoderFilePath(const std::string& stored, const std::string& projectFolder,
                         std::string* out) {
  if (stored.empty() || !out) return false;
  std::error_code ec;
  // A stored path counts as it stands only when it is absolute and plain;
  // otherwise only its bare name is looked for.
  std::string bare = stored;
  const size_t cut = bare.find_last_of("/\\");
  if (cut != std::string::npos) bare = bare.substr(cut + 1);
  const fs::path given(stored);
  if (given.is_absolute() && given.lexically_normal() == given && fs::is_regular_file(given, ec)) {
    *out = stored;
    return true;
  }
  if (projectFolder.empty() || bare.empty() || bare == "." || bare == "..") return false;
  const fs::path candidate = fs::path(projectFolder) / "Vocoder" / bare;
  if (!fs::is_regular_file(candidate, ec)) return false;
  *out = candidate.string();
  return true;
}

bool CheckProjectEffects(ProjektInfo* project, const std::string& folder, const std::string& name,
                         int version) {
  if (!project || project->pi_Kind != kProjektKindVip) return true;
  EffectCheckContext context;
  context.project = project;
  context.folder = folder;
  context.name = name;
  context.sampleRate = project->pi_SampleRate;
  bool complete = true;
  const auto check = [&](IAudioEffect** chains, int count, const std::string& label,
                         int ownerKind) {
    for (int i = 0; chains && i < count; ++i) {
      if (!chains[i]) {
        complete = false;
        continue;
      }
      if (i == 0 && version < kRestorationUpgradedVersion)
        UpgradeRestorationEffects(chains[0], ownerKind);
      IAudioEffect* v =
          chains[i]->GetType(0) == 242 ? chains[i] : chains[i]->ChainFindByType(242, 0);
      if (!v || v->GetKind() == 4) continue;
      char stored[kPathBytes + 1] = {};
      v->GetInterfaceBufferText(stored, CVocoder::kCarrierPath, kPathBytes);
      if (!stored[0]) continue;
      std::string found;
      const bool searched = FindVocoderFilePath(stored, folder, &found);
      if (searched && found == stored) continue;  // valid as it stands
      const std::string suffix = FormatTextArgs(" (%s)", {LoadTextById(432, "Trägersignaldatei")});
      CheckEffectFilePath(&context, v, CVocoder::kCarrierPath, 21265, label.c_str(), suffix.c_str(),
                          stored, searched ? found.c_str() : nullptr);
    }
  };
  int count = 0;
  IAudioEffect** chains = GetMasterChainArray(project, &count);
  check(chains, count, "MASTER", 6);
  int number = 0;
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    ++number;
    chains = GetTrackChainArray(track, &count);
    check(chains, count, "TRACK " + std::to_string(number) + " \"" + track->si_Name + "\"", 3);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* object = reinterpret_cast<PlayListEntry*>(n);
      if (object->ple_Kind != kEntryObject) continue;
      chains = GetObjectChainArray(object, &count);
      check(chains, count, "OBJECT", 0);
    }
  }
  return complete;
}

bool ReportEffectPathChanges(ProjektInfo* project, const std::string& folder,
                             const std::string& name) {
  const std::vector<std::string>& olds = EffectPathOldList();
  const std::vector<std::string>& news = EffectPathNewList();
  if (olds.empty()) return false;
  std::string text = "Loading information...\r\n";
  char line[2 * kPathBytes + 64];
  for (size_t i = 0; i < olds.size(); ++i) {
    const std::string& now = i < news.size() ? news[i] : std::string();
    std::snprintf(line, sizeof line, "OldPath%02d: %s\r\nNewPath%02d: %s\r\n",
                  static_cast<int>(i + 1), olds[i].c_str(), static_cast<int>(i + 1),
                  now.empty() ? "<no changes>" : now.c_str());
    text += line;
    if (project && EffectPathUserReplacements() > 0 && !now.empty()) ++project->pi_Changes;
  }
  // The log takes the project file's name without its extension.
  const std::string logName = fs::path(name).stem().string();
  return shellHook().WriteLogEntry(text, true, logName.empty() ? nullptr : logName.c_str(),
                                   folder.empty() ? nullptr : folder.c_str()) != 0;
}
