// The window measurements and fills that core's helpers ask of the window
// layer (file names fitted to a window, solid fills on a device context).
// Installed by the application object at start-up; main thread only.
#pragma once

void InstallCoreWindowHooks();
bool CoreWindowHooksInstalled();
