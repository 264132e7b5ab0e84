// The effects' file paths after a project load: a path that is no longer
// valid is replaced by an alternative, by a path the user enters, or left;
// replacements are remembered while the program runs (so a path that comes
// up again is replaced without asking) and counted for the project's log.
//
// Main thread only (the requesters are modal).
#pragma once

#include <string>
#include <vector>

class IAudioEffect;
struct ProjektInfo;

struct EffectCheckContext {
  ProjektInfo* project = nullptr;
  std::string folder;  // the project's folder and file name
  std::string name;
  int sampleRate = 0;
  bool ask = true;       // ask before taking an alternative
  bool remember = true;  // remember replacements for paths that come up again
};

// Empties both lists and zeroes both counters.
void ResetEffectPathLists();
// The recorded pairs: old paths and new paths (empty: left as it was).
const std::vector<std::string>& EffectPathOldList();
const std::vector<std::string>& EffectPathNewList();
int EffectPathAutomaticReplacements();
int EffectPathUserReplacements();

// Offers a replacement for an effect's invalid `path` (the string parameter
// `parameterId`); true when the effect got a new path. `ownerText` and
// `suffix` name the effect's owner in the question, `filterTextId` the file
// requester's filter.
bool CheckEffectFilePath(EffectCheckContext* context, IAudioEffect* effect, int parameterId,
                         int filterTextId, const char* ownerText, const char* suffix,
                         const char* path, const char* alternative);

// The vocoder's carrier search: the stored path when it names an existing
// file as it stands (absolute and plain), else the file of that name in the
// project folder's "Vocoder/". True with the path found in *out.
bool FindVocoderFilePath(const std::string& stored, const std::string& projectFolder,
                         std::string* out);

// The project file version from which restoration effects need no upgrade.
inline constexpr int kRestorationUpgradedVersion = 10005;

// After a project load: every vocoder of the VIP's chains (master, tracks,
// objects) whose carrier is not found as stored is offered the search's
// alternative or a path entered (CheckEffectFilePath, asking, remembering);
// a file older than `version` 10005 has the restoration effects of each
// first chain upgraded (UpgradeRestorationEffects with the owner kind: 6
// master, 3 track, 0 object). True when every chain slot held a chain.
// Main thread.
bool CheckProjectEffects(ProjektInfo* project, const std::string& folder, const std::string& name,
                         int version = kRestorationUpgradedVersion);

// Writes the recorded path replacements into the log named after the
// project file in its folder: "Loading information..." with the log
// header, then "OldPath%02d: %s" and "NewPath%02d: %s" (or "<no changes>")
// per pair. Only when a pair is recorded; each pair the user replaced
// counts as a change of the project. Whether a log was written.
bool ReportEffectPathChanges(ProjektInfo* project, const std::string& folder,
                             const std::string& name);
