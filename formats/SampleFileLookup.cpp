#include "formats/SampleFileLookup.h"

#include <strings.h>

#include <string>

#include "DSP/DspServices.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"

namespace {

// Stored paths may use either separator.
std::string normalised(const char* p) {
  std::string s = p ? p : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool sameText(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string fileName(const std::string& s) {
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string folder(const std::string& s) {
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

// The sound file of a wave project's first channel.
const char* soundFile(ProjektInfo* p) {
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    auto* s = reinterpret_cast<SampleInfo*>(n);
    if (s->si_OverviewLevel == 0 && s->si_Extension && s->si_Extension->se_Path[0])
      return s->si_Extension->se_Path;
  }
  return nullptr;
}

}  // namespace

ProjektInfo* FindSampleInfoByFile(const char* name, int searchFlags, unsigned, const char* path) {
  if (!SysBase || !(searchFlags & 1) || ((!name || !*name) && (!path || !*path))) return nullptr;
  const std::string wantName = name && *name ? fileName(normalised(name)) : std::string();
  const std::string wantPath = normalised(path);
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<ProjektInfo*>(n);
    if (p->pi_Kind != kProjektKindWave) continue;
    const char* file = soundFile(p);
    if (!file) continue;
    const std::string have = normalised(file);
    if (wantName.empty()) {
      if (sameText(have, wantPath)) return p;
      continue;
    }
    if (!sameText(fileName(have), wantName)) continue;
    if (!wantPath.empty() && !sameText(folder(have), wantPath)) continue;
    return p;
  }
  return nullptr;
}

void InstallFormatsHooks() { dspServices().findSampleInfoByFile = &FindSampleInfoByFile; }
