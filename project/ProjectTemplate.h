// New virtual projects and the project template. Every new VIP takes its
// settings from the template project "Template.VIP" in the template folder
// (made with the defaults when there is none) or, without a template, from
// the new-project options word "NewVipFlags". The start dialog belongs to
// the GUI tier (NewProjectDialogHook); without one its defaults are taken
// as if confirmed.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProjectRecords.h"

constexpr int64_t kMaxNewProjectSamples = 26671680000LL;

// What the start dialog shows and answers.
struct NewProjectDialogState {
  int lengthChoice = 0;  // 0 one minute, 1 ten, 2 an hour, 3 minutes
  int sampleRate = 44100;
  int layoutChoice = 0;
  int trackCount = 4;
  int minutes = 0;
  uint32_t options = 0;  // the options word
  std::string projectName;
  std::string targetFolder;
  std::string templateName;  // empty: no template
  bool useNameFolder = false;
};
struct NewProjectDialogHook {
  // false: cancelled.
  bool (*run)(NewProjectDialogState& state) = nullptr;
};
NewProjectDialogHook& newProjectDialogHook();

// The template folder (path id 121; set by the shell, tests set their own).
void SetProjectTemplateFolder(const char* folder);
std::string ProjectTemplateFolder();
// The project base folder of new projects.
std::string ProjectBaseFolder();

ProjektInfo* NewVirtualProject(int sampleRate, int value, char* name, const char* text);
ProjektInfo* CreateDefaultVip(int layout, uint32_t extraFlags);
// 0: only the cache; negative: load when not cached; positive: load, or
// make (and write) one when there is no template file.
ProjektInfo* GetProjectTemplate(int mode);
int SaveProjectTemplate();
// Forgets the cached template (it stays open as a project).
void ForgetProjectTemplate();
void ApplyNewProjectDefaults(ProjektInfo* vip);
void ArmFirstTracks(ProjektInfo* vip);
int GetDefaultTimeFormat();
int MapLayoutChoice(int choice);
// The proposed name "NEW", "NEW1", ... for which base/NAME/NAME.VIP is free.
std::string ProposeNewProjectName(const std::string& baseFolder);
// The length in samples of a length choice, with the minutes cut to fit.
int64_t NewProjectLength(int choice, int* minutes, int sampleRate);
