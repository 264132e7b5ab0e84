#include "app/CommandLine.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "core/WaveMode.h"
#include "platform/base/Log.h"
#include "platform/base/Time.h"
#include "project/MarkerLists.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

uint32_t CommandLineTickCount = 0;

namespace {

constexpr uint32_t kWmCommand = 0x0111;
constexpr uint32_t kFlagEmptyProjectAtStart = 0x2000;

bool startsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

void postToMainFrame(int command) {
  ShellHook& shell = shellHook();
  if (WindowHandle frame = shell.MainFrame())
    shell.PostWindowMessage(frame, kWmCommand, static_cast<uintptr_t>(command), 0);
  else
    plat::log(plat::LogLevel::Info, "command line: no main frame for command %d", command);
}

ProjektInfo* openByType(const char* path, uint32_t flags) {
  if (auto open = commandLineServices().openFileByType) return open(path, flags);
  // Project files until the sound-file import opens every type.
  return OpenProjectFile(path, 0, 1, 1, flags);
}

// A wave project is handled through the virtual project that holds it.
ProjektInfo* rangeTarget(ProjektInfo* project) {
  if (project && project->pi_Kind == 1)
    if (ProjektInfo* vip = FindVIPOfWaveProject(project)) return vip;
  return project;
}

}  // namespace

CommandLineServices& commandLineServices() {
  static CommandLineServices services;
  return services;
}

CommandLine::CommandLine(int argc, const char* const* argv) {
  for (int i = 1; argv && i < argc; ++i)
    if (argv[i]) args_.emplace_back(argv[i]);
}

bool CommandLine::isSwitch(const std::string& a) {
  if (a.size() < 2) return false;
  if (a[0] == '-') return true;
  if (a[0] != '/' || a.find('/', 1) != std::string::npos) return false;
  std::error_code ec;
  return !fs::exists(a, ec);
}

bool CommandLine::firstIs(const char* text) const {
  return !args_.empty() && strcasecmp(args_[0].c_str(), text) == 0;
}

bool CommandLine::hasLogonSwitch() const {
  for (const std::string& a : args_)
    if (a == "/L") return true;
  return false;
}

bool CommandLine::opensNothing() const {
  if (args_.empty() || !isSwitch(args_[0])) return false;
  const char c = args_[0][1];
  return c == 'e' || c == 'E' || c == 'L';
}

bool CommandLine::showSplash() const {
  for (const std::string& a : args_)
    for (const char* s : {"-nologo", "/nologo", "-embedding", "/embedding", "-automation",
                          "/automation"})
      if (strcasecmp(a.c_str(), s) == 0) return false;
  return true;
}

bool ParseNumberPair(const std::string& text, int64_t* a, int64_t* b) {
  *a = 0;
  *b = 0;
  // std::string is terminated, so strtoll stops at the end at the latest.
  const char* p = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long first = std::strtoll(p, &end, 10);
  if (end == p) return false;
  *a = errno == ERANGE ? 0 : first;
  if (*end != ',') return true;
  const char* q = end + 1;
  errno = 0;
  const long long second = std::strtoll(q, &end, 10);
  if (end != q && errno != ERANGE) *b = second;
  return true;
}

SampleSpan RegionSpan(int64_t projectLength, int64_t start, int64_t length) {
  if (start >= projectLength || start < 0) start = 0;
  if (length < 1 || length > projectLength - start) length = projectLength - start;
  return {start, start + length};
}

SampleSpan ZoomSpan(int64_t projectLength, int64_t start, int64_t end) {
  if (start >= projectLength || start < 0) start = 0;
  if (end > projectLength || end <= start) end = projectLength;
  return {start, end};
}

CommandLineResult HandleCommandLine(const CommandLine& line) {
  CommandLineResult result;
  if (line.empty() || line.hasLogonSwitch()) {
    if (GetIniInt("Startup", "FirstRunWizardShown", 0) == 0) {
      result.firstRun = true;
      result.postedCommand = kCmdAudioSetup;
    } else {
      result.postedCommand = kCmdNewVirtualProject;
    }
    postToMainFrame(result.postedCommand);
    MainSettings.Flags = static_cast<int32_t>(static_cast<uint32_t>(MainSettings.Flags) &
                                              ~kFlagEmptyProjectAtStart);
    return result;
  }
  if (line.opensNothing()) return result;
  CommandLineTickCount = plat::tickCountMs();
  ProjektInfo* current = nullptr;
  for (const std::string& arg : line.arguments()) {
    int64_t a = 0, b = 0;
    if (current && startsWithNoCase(arg, "/REGION:")) {
      if (!ParseNumberPair(arg.substr(8), &a, &b)) {
        plat::log(plat::LogLevel::Warning, "command line: %s: expected start,length", arg.c_str());
        continue;
      }
      ProjektInfo* p = rangeTarget(current);
      const SampleSpan span = RegionSpan(p->pi_Length, a, b);
      p->pi_RangeInfo.ri_Left = span.left;
      p->pi_RangeInfo.ri_Right = span.right;
      if (auto view = commandLineServices().setProjectViewRange) view(p, span.left, span.right);
      continue;
    }
    if (current && startsWithNoCase(arg, "/ZOOM:")) {
      if (!ParseNumberPair(arg.substr(6), &a, &b)) {
        plat::log(plat::LogLevel::Warning, "command line: %s: expected start,end", arg.c_str());
        continue;
      }
      ProjektInfo* p = rangeTarget(current);
      const SampleSpan span = ZoomSpan(p->pi_Length, a, b);
      if (auto zoom = commandLineServices().applyZoom) zoom(p, span.left, span.right);
      continue;
    }
    if (startsWithNoCase(arg, "/DRAWWAVE")) {
      result.postedCommand = kCmdDrawWave;
      postToMainFrame(kCmdDrawWave);
      continue;
    }
    std::error_code ec;
    fs::path full = fs::absolute(arg, ec);
    if (ec) full = arg;
    current = openByType(full.c_str(), kOpenShowActivate);
    if (!current) {
      ++result.filesFailed;
      plat::log(plat::LogLevel::Warning, "command line: %s does not open", full.c_str());
      continue;
    }
    ++result.projectsOpened;
    result.lastProject = current;
    RedrawProject(current, 1, 1);
  }
  return result;
}
