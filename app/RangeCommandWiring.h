// Installs what the offline range commands (DSP/RangeCommandHooks.h) and
// the wave undo (dialogs/model/WaveUndoCopies.h) take from the file layers:
// overview rebuilds, the header write, the repaint of the VIPs that use a
// wave project, the free disk space and "save as". The dialogs and the
// views install their own entries when they land. Start-up, main thread.
#pragma once

void InstallRangeCommandHooks();
