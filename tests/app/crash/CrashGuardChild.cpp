// A program of its own for the crash guard's tests: it starts the guard and
// the message loop as the application does, posts a message whose handler
// faults in the way the scenario (argv[1]) names, and a second message that
// shows whether the loop went on. The modal test hook answers the dialogs
// and prints what they show, one "key: value" line each, on stdout.
//
//   null-go-on, null-quit, divide-go-on, exception-go-on, abort,
//   second-fault, worker, uncaught, projects-go-on (argv[2]: the project
//   folder)
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/CrashGuard.h"
#include "app/CrashGuardDialog.h"
#include "app/MessageLoop.h"
#include "app/QtShellHook.h"
#include "core/FileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/SyncTrace.h"
#include "core/SystemBase.h"
#include "platform/base/FaultGuard.h"
#include "platform/ui/Application.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"
#include "project/ProjectFileFormat.h"
#include "project/ProjectOpenSave.h"
#include "tests/core/ScriptedFileRequester.h"

using namespace plat;

namespace {

constexpr UINT kFaultMessage = WM_USER + 1, kNextMessage = WM_USER + 2;
std::string g_scenario;
std::string g_folder;
// Answers as queued; throws for the query after throwNext is set, as a
// project whose records the fault destroyed would.
class ChildRequester : public ScriptedFileRequester {
 public:
  bool throwNext = false;
  FileRequesterAnswer ask(const FileRequesterQuery& query) override {
    if (throwNext) {
      throwNext = false;
      throw std::runtime_error("damaged records");
    }
    return ScriptedFileRequester::ask(query);
  }
};
ChildRequester* g_requester = nullptr;

void say(const std::string& key, const std::string& value) {
  std::string flat = key + ": ";
  for (char c : value) flat += c == '\n' ? '|' : c;
  flat += "\n";
  [[maybe_unused]] ssize_t n = ::write(1, flat.data(), flat.size());
}

// The faults are made in assembly, so that no optimiser can prove them
// undefined and drop or change them.
volatile uintptr_t g_nullAddress = 0;
volatile int g_zero = 0;

__attribute__((noinline)) void touchNull() {
  const uintptr_t address = g_nullAddress;
  asm volatile("movl $42, (%0)" : : "r"(address) : "memory");
}

__attribute__((noinline)) int divide(int a, int b) {
  int quotient;
  asm volatile("cltd\n\tidivl %2" : "=a"(quotient) : "a"(a), "r"(b) : "edx", "cc");
  return quotient;
}

void fault() {
  if (g_scenario == "divide-go-on") {
    say("quotient", std::to_string(divide(7, g_zero)));
  } else if (g_scenario == "exception-go-on") {
    throw std::runtime_error("broken handler");
  } else if (g_scenario == "abort") {
    std::abort();
  } else {
    touchNull();
  }
}

LRESULT childProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kFaultMessage) {
    fault();
    return 0;
  }
  if (msg == kNextMessage) {
    say("next", "ran");
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

std::string itemText(HWND list, int i) {
  char text[600] = {};
  SendMessage(list, 0x0189 /* LB_GETTEXT */, static_cast<WPARAM>(i),
              reinterpret_cast<LPARAM>(text));
  return text;
}

void answer(HWND window);

// Marks the first line of the crash guard's list that holds the text.
HWND g_list = nullptr;
void select(const std::string& part) {
  const int count = static_cast<int>(SendMessage(g_list, 0x018B /* LB_GETCOUNT */, 0, 0));
  for (int i = 0; i < count; ++i)
    if (itemText(g_list, i).find(part) != std::string::npos) {
      SendMessage(g_list, 0x0185 /* LB_SETSEL */, 1, i);
      return;
    }
  say("missing", part);
}

void answer(HWND window) {
  HWND list = GetDlgItem(window, kCrashGuardProjectList);
  if (!list) {
    char text[1024] = {};
    GetWindowText(GetDlgItem(window, kMessageBoxTextId), text, sizeof text);
    say("message", text);
    EndDialog(window, IDOK);
    return;
  }
  char line[1024] = {};
  GetWindowText(GetDlgItem(window, kCrashGuardFaultText), line, sizeof line);
  say("dialog", line);
  g_list = list;
  const int count = static_cast<int>(SendMessage(list, 0x018B /* LB_GETCOUNT */, 0, 0));
  for (int i = 0; i < count; ++i) say("item", itemText(list, i));
  if (g_scenario == "second-fault") touchNull();
  if (g_scenario == "projects-go-on") {
    saveWindowPng(window, "crash_guard_dialog.png");
    // Nothing marked yet.
    SendMessage(window, WM_COMMAND, kCrashGuardSaveAs, 0);
    for (int i = 0; i < count; ++i)
      if (itemText(list, i).find("Song.VIP") != std::string::npos)
        SendMessage(list, 0x0185 /* LB_SETSEL */, 1, i);
    g_requester->queue(std::string(g_folder) + "/Rescued.vip");
    SendMessage(window, WM_COMMAND, kCrashGuardSaveAs, 0);
    // Marked again (the list was filled anew): this time the save throws.
    for (int i = 0; i < count; ++i)
      if (itemText(list, i).find("Rescued.VIP") != std::string::npos)
        SendMessage(list, 0x0185 /* LB_SETSEL */, 1, i);
    g_requester->throwNext = true;
    SendMessage(window, WM_COMMAND, kCrashGuardSaveAs, 0);
    // The saves so far left the disk wave project's audio file alone.
    std::filesystem::copy_file(g_folder + "/Take.wav", g_folder + "/Take.after");
    // Onto its own name with a writer that fails half way: the old file
    // stays as it was.
    std::filesystem::copy_file(g_folder + "/Rescued.VIP", g_folder + "/Rescued.before");
    select("Rescued.VIP");
    g_requester->queue(std::string(g_folder) + "/Rescued.VIP");
    projectFileWriteHooks().failAfterBytes = 64;
    SendMessage(window, WM_COMMAND, kCrashGuardSaveAs, 0);
    projectFileWriteHooks().failAfterBytes = -1;
    // The RAM project under a new name.
    select("Take.rap");
    g_requester->queue(std::string(g_folder) + "/Saved.rap");
    SendMessage(window, WM_COMMAND, kCrashGuardSaveAs, 0);
  }
  const int button = g_scenario == "null-quit" ? kCrashGuardQuit : kCrashGuardGoOn;
  SendMessage(window, WM_COMMAND, static_cast<WPARAM>(button), 0);
}

void setUpProjects() {
  StartupDefaults();
  NewProjektParams vip;
  vip.np_Kind = kProjektKindVip;
  vip.np_Tracks = 2;
  vip.np_Name = "Song.VIP";
  vip.np_Folder = g_folder.c_str();
  ProjektInfo* song = GlobalNewProjekt(&vip);
  song->pi_HasFileName = 1;
  SaveProject(song, 0, 0, 1, 0);
  std::filesystem::copy_file(g_folder + "/Song.VIP", g_folder + "/Song.before");
  song->pi_Changes = 1;  // modified since
  NewProjektParams wave;
  wave.np_Kind = kProjektKindWave;
  wave.np_Name = "Take.rap";
  wave.np_Folder = g_folder.c_str();
  wave.np_SampleFlags = kStorageRam;
  wave.np_Length = 4410;
  GlobalNewProjekt(&wave);

  // A hard disk wave project on a WAV file, played by the VIP, with a
  // changed sample still in memory.
  constexpr uint32_t kFrames = 4410;
  std::string wav = "RIFF";
  auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  u32(36 + kFrames * 2);
  wav += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  wav += "data";
  u32(kFrames * 2);
  for (uint32_t i = 0; i < kFrames; ++i) u16(static_cast<uint16_t>(i * 7));
  std::FILE* f = std::fopen((g_folder + "/Take.wav").c_str(), "wb");
  std::fwrite(wav.data(), 1, wav.size(), f);
  std::fclose(f);
  std::filesystem::copy_file(g_folder + "/Take.wav", g_folder + "/Take.before");
  NewProjektParams disk;
  disk.np_Kind = kProjektKindWave;
  disk.np_Tracks = 1;
  disk.np_Length = kFrames;
  disk.np_Bits = 16;
  disk.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiMono;
  disk.np_Name = "Take.wav";
  disk.np_Folder = g_folder.c_str();
  std::snprintf(disk.np_SourceName, sizeof disk.np_SourceName, "Take.wav");
  ProjektInfo* take = GlobalNewProjekt(&disk);
  if (!take || !(take->pi_Flags & kSiDisk)) {
    say("setup", "no disk wave project");
    return;
  }
  auto* channel = reinterpret_cast<SampleInfo*>(ListFirst(&take->pi_Samples));
  VPointer* vp = CreateShortPointer(channel, 0, kVpWrite, __FILE__, __LINE__, 0);
  for (int i = 0; i < 100; ++i) PutNextSample(vp, 12345);
  FreeVPointer(vp, __FILE__, __LINE__);
  take->pi_Changes = 1;
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&song->pi_Samples));
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_Project = take;
  e->ple_Sample = channel;
  e->ple_SourceStart = 0;
  e->ple_SourceEnd = kFrames;
  e->ple_EndZeit = kFrames;
  e->ple_Flags = 1;
  ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, -2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_scenario = argv[1];
  g_folder = argc > 2 ? argv[2] : "";
  Application application(argc, argv);
  QtShellHook shell;
  setShellHook(&shell);
  ChildRequester requester;
  g_requester = &requester;
  InstallCrashGuard();
  say("sync trace", SyncTraceFill() > 0 ? "started" : "off");
  app::InstallMessageLoop();
  setModalTestHook(&answer);
  if (g_scenario == "projects-go-on") setUpProjects();

  WNDCLASS wc;
  wc.lpszClassName = "CrashChild";
  wc.lpfnWndProc = &childProc;
  RegisterClass(wc);
  HWND window = CreateWindowEx(0, "CrashChild", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0);
  if (g_scenario == "worker") {
    std::thread worker([] {
      registerFaultThread(FaultThreadRole::Playback);
      touchNull();
    });
    worker.join();
  }
  if (g_scenario == "uncaught") {
    std::thread lost([] { throw std::runtime_error("lost in a thread"); });
    lost.join();
  }
  PostMessage(window, kFaultMessage, 0, 0);
  PostMessage(window, kNextMessage, 0, 0);
  pumpMessages();
  say("continued", ContinuedAfterFault() ? "yes" : "no");
  DestroyWindow(window);
  setModalTestHook(nullptr);
  app::UninstallMessageLoop();
  UninstallCrashGuard();
  setShellHook(nullptr);
  return 0;
}
