#include "project/CdHandover.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/FileNames.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "platform/base/Paths.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

void collectWave(ProjektInfo* w, CdFileList& list) {
  if (w->pi_Flags & kSiDisk) FlushWaveProjectHeader(w);
  for (ListNode* n = ListFirst(&w->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* s = asSample(n);
    if (s->si_Extension && s->si_Extension->se_Path[0]) {
      AppendFileToList(s->si_Extension->se_Path, list);
      if (s->si_OverviewLevel == 0)
        for (int part = 1; part < kMaxSplitParts; ++part) {
          char partPath[kPathBytes], ext[8];
          MakeLargeWavePartName(s->si_Extension->se_Path, part, partPath, ext);
          AppendFileToList(partPath, list);
        }
    }
  }
  char header[kPathBytes];
  JoinPath(w->pi_Path, w->pi_Name, header);
  SetProjectExtByFlags(header, w->pi_Flags);
  AppendFileToList(header, list);
  char plain[kPathBytes];
  JoinPath(w->pi_Path, w->pi_Name, plain);
  AppendFileToList(plain, list);
}

}  // namespace

void AppendFileToList(const char* path, CdFileList& list) {
  std::error_code ec;
  if (!path || !*path || !fs::is_regular_file(path, ec)) return;
  if (std::find(list.paths.begin(), list.paths.end(), path) != list.paths.end()) return;
  list.paths.emplace_back(path);
  if (list.exchange) std::fprintf(list.exchange, "%s\n", path);
}

void CollectProjectFiles(ProjektInfo* project, CdFileList& list) {
  if (!project) return;
  char path[kPathBytes];
  JoinPath(project->pi_Path, project->pi_Name, path);
  if (project->pi_Kind == kProjektKindVip) {
    std::error_code ec;
    if (project->pi_Changes || !fs::exists(path, ec)) SaveProject(project, 1, 0, 1, 0);
    AppendFileToList(path, list);
    if (SysBase)
      for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
        auto* w = reinterpret_cast<ProjektInfo*>(n);
        if (ProjectUsesSample(project, w)) collectWave(w, list);
      }
  } else {
    collectWave(project, list);
  }
  SetExtASC(path, 1);
  AppendFileToList(path, list);
}

std::vector<std::string> CdApplicationArguments(const std::string& application,
                                                const std::string& exchangeFile,
                                                const std::string& discName,
                                                const std::vector<std::string>& paths) {
  std::vector<std::string> argv = {application, "/burnvip", "/backup"};
  if (!exchangeFile.empty()) {
    argv.push_back("/loadfilesfrom=" + exchangeFile);
    argv.push_back("/deletetextfile");
  }
  argv.push_back(discName.empty() ? "Backup" : discName);
  if (exchangeFile.empty()) argv.insert(argv.end(), paths.begin(), paths.end());
  return argv;
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // The grandchild runs the program; the child ends at once, so the
    // program is nobody's zombie. An exec failure comes back as errno.
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execv(args[0], args.data());
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  int error = 0;
  const ssize_t n = ::read(report[0], &error, sizeof error);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    errno = error;
    return false;
  }
  return true;
}

int BurnWithCdApplication(ProjektInfo* project, const char* name, int formatKind, void* exporter) {
  (void)formatKind;
  if (sampleStoreHooks().stopPlayback) sampleStoreHooks().stopPlayback(17);
  const std::string app = plat::fromWindowsPath(MainSettings.CDAudioFileName);
  std::error_code ec;
  auto cannotStart = [] {
    MessageBoxText(LoadTextById(151,
                                "Externes Programm kann nicht gestartet werden!\nDatei nicht "
                                "gefunden."),
                   0);
    return 0;
  };
  if (app.empty() || !fs::is_regular_file(app, ec)) return cannotStart();
  if (exporter) return cannotStart();  // the MP3 CD export belongs to the codecs
  const std::string exchange = (fs::path(app).parent_path() / "QVCDRExchange.txt").string();
  CdFileList list;
  list.exchange = std::fopen(exchange.c_str(), "w");
  if (project) CollectProjectFiles(project, list);
  bool written = list.exchange != nullptr;
  if (list.exchange && std::fclose(list.exchange) != 0) written = false;
  list.exchange = nullptr;
  if (!written) ::unlink(exchange.c_str());
  std::vector<std::string> argv;
  if (project)
    argv = CdApplicationArguments(app, written ? exchange : std::string(), name ? name : "",
                                  list.paths);
  else
    argv = {app, name ? name : ""};
  if (!SpawnDetached(argv)) return cannotStart();
  return 1;
}
