#include "app/ShellSettings.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "app/SystemColors.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/UsageStatistics.h"
#include "platform/ui/gdi/Gdi.h"

namespace {

constexpr uint32_t kOwnSystemColours = 0x40000000u;
// "Knobs behave like faders": a linear drag instead of the rotary one.
constexpr uint32_t kKnobsLikeFaders = 0x200u;
bool ownColoursApplied = false;

bool screenSize(int* width, int* height) {
  *width = plat::GetSystemMetrics(plat::SM_CXVIRTUALSCREEN);
  *height = plat::GetSystemMetrics(plat::SM_CYVIRTUALSCREEN);
  return *width > 0 && *height > 0;
}

}  // namespace

void InstallShellSettingsHooks(int argc, char** argv) {
  usageStatisticsHooks().screenSize = &screenSize;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::vector<std::string> command;
  if (!ec) command.push_back(exe.string());
  for (int i = 1; !command.empty() && i < argc; ++i) command.emplace_back(argv[i]);
  SetRestartCommand(command);
  InitVisuStateRecords();
  CopyMenuColorToSystemColors();
}

void ShellSettingsAfterLoad() {
  LoadRecentFileList(nullptr);
  SetKnobMode((static_cast<uint32_t>(MainSettings.Flags4) & kKnobsLikeFaders) ? 0 : 1);
  if (static_cast<uint32_t>(MainSettings.Flags4) & kOwnSystemColours) {
    ApplySystemColors(1);
    ownColoursApplied = true;
  }
}

void ShellSettingsAtExit() {
  if (ownColoursApplied) ApplySystemColors(0);
  ownColoursApplied = false;
  if (MainSettingsLoaded()) SaveRecentFileList(nullptr);
  RecentFileList.clear();
  FreeVisuStateRecords();
  BackupSettingsAndRestart();
}
