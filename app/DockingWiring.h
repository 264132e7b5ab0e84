// The program's wiring of the docking tool windows: the docking windows'
// services (fast idle mode, the manager windows, the transport console, the
// visualisation windows), the start-up steps that load the docking layout
// and reopen the windows it remembers, the layout's save when the main
// frame closes, and the workspace switch's docking steps.
//
// Main thread only.
#pragma once

// Installs everything above; start-up calls it before the main frame is
// made. Repeated calls do nothing more.
void InstallDockingWiring();

// Start-up: the docking options, the layout of the active workspace (after
// emptying what was there).
void LoadDockingLayoutAtStartup();
// Start-up, later: the visualisation windows when the layout says one was
// open, the transport console when the settings say it was open, the
// manager windows when manager docking is on.
void ReopenDockedToolWindowsAtStartup();

// Makes workspace `id` the active one: the docking layout of the old one is
// saved and its windows closed; with rebuild, the new one's layout is
// loaded and its windows reopened. The same id does nothing.
void SwitchWorkspace(int id, bool rebuild);
