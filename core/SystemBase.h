// The engine's root record SystemBase and the start-up defaults.
//
// StartupDefaults (main thread, during application start-up, before any
// engine thread exists) creates the one SystemBase, fills the default
// folders, gives the engine settings their start values (with the CD
// wizard presets and the controller-curve default of core/StartupDefaults.h,
// the status-store masks, the step-width table and the colours: start
// values, the arranger's defaults through its hook, then bitmaps/vip.ini of
// the program folder), creates the first two cache pages
// (core/PageCache.h), fills the track layout table and starts
// the engine threads through the installed engine hooks
// (core/SampleStoreHooks.h). FreeSystemBase releases it at exit.
//
// The record pools of the list entries live with their records
// (core/ProjectRecords.h); SystemBase holds the project lists, the page cache
// and the device state. Outside programs that the system looked up in the
// registry come from the settings ClipvanePath, AC3EncoderPath and
// MP3EncoderPath (an empty or missing path leaves the feature off).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

struct SystemBase {
  ListHead sb_EngineList;
  int32_t sb_EngineCount;
  ListHead sb_Projekts;  // wave projects
  int32_t sb_ProjektCount;
  ProjektInfo* sb_DeletingProjekt;
  ProjektInfo* sb_CurrentProjekt;  // source of insert and clipboard operations
  ListHead sb_PLProjekts;          // virtual projects
  int32_t sb_PLProjektCount;
  ListHead sb_Pages;
  int32_t sb_PageCount;
  int32_t sb_PageLimit;
  uint32_t sb_PageAge;
  int32_t sb_Reserved15;
  ProjektInfo* sb_ClearedProjekt;
  void* sb_ResourceModule;
  void* sb_FrameWords[2];
  int32_t sb_PlayState;
  int32_t sb_WaveInDevices;
  int32_t sb_InputDevice;
  int32_t sb_WaveOutDevices;
  int32_t sb_OutputDevice;
  char sb_FontName[100];
  char sb_TempPath[kPathBytes];
  float sb_MixerConstants[4];
  // The position log (the peak-position list; list lock 6): entries of the
  // output clock at which a project position becomes audible, oldest first
  // (engine/PlayPosition.h). The output clock is the 64-bit frame counter
  // the log advances; sb_PositionLogOff switches the logging off.
  ListHead sb_PeakPositionList;
  int32_t sb_PeakPositionCount;
  int64_t sb_OutputClock;
  int32_t sb_PositionLogOff;
};

// The one instance; null before StartupDefaults and after FreeSystemBase.
extern SystemBase* SysBase;
// The copy of the page limit that code without SystemBase reads.
extern int32_t GlobalPageLimit;

// True when SystemBase, its first two pages and the engine threads exist.
// On false nothing is left allocated.
bool StartupDefaults();
void FreeSystemBase();

// Sets the page limit (the setting MaxBlockNumber after loading).
void SetPageLimit(int limit);

// The default folders by the path table's ids (46 the program folder with a
// final '/', 68 audio, 82 project files, 83 FTP, 84 RAM projects, 86 and 87
// the metronome clicks, 108 the drum maps with a final '/'). Empty for an
// unknown id. The shell may install its own table (SampleStoreHooks).
const char* GetPathById(int id);
