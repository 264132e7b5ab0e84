// What a virtual project's output units need of the arrangement renderer
// before they play: the render set of the project (its track states and
// bus buffers) with the plug-in latency computed, and the renderer's
// buffers of every unit opened for it. PreLoadPlay prepares the project
// before its units open; OpenProjectOutUnit gives each unit its buffers;
// CloseAudioOutUnit frees them and, with the project's last unit, the
// render set. The renderer itself is installed at start-up
// (InstallVipRenderer); without it the units play silence.
//
// Main thread only, while the project's units do not play.
#pragma once

struct PlayUnit;
struct ProjektInfo;

// Prepares the project's render set for blocks of
// the project's unit size and computes the plug-in latency; the bus
// buffers then also hold the whole latency. 1 or 0 (nothing prepared).
int PrepareVipPlay(ProjektInfo* project);

// After the unit's staging buffers exist: the renderer's mix, track and
// look-ahead buffers and, with a plug-in latency or several outputs, the
// block ring; the unit pre-renders the project's latency. Prepares the
// project first when PreLoadPlay did not. 1 or 0.
int OpenVipUnitBuffers(PlayUnit* unit);

// Prefills the disk cache from the run's start: the play region's start
// (the range's left edge with requestFlags 0x8000); requestFlags 0x10000
// prefills nothing but makes the cache serve the run. 1 when the cache
// serves the run.
int PrefillVipDiskCache(ProjektInfo* project, unsigned requestFlags);

// Frees what OpenVipUnitBuffers allocated (nothing for other units) and
// releases the project's render set when no other open unit plays it.
void CloseVipUnitBuffers(PlayUnit* unit);
