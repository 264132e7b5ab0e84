// The messages the program sends to the hardware control surface and to
// the external control clients: a control-surface message (code, value,
// channel, track and the entry's further fields), the closed-project
// notices of HD and RAM wave projects (codes 302 and 303 with the path),
// and the transport console's refresh for the active project.
//
// The clients are the programs connected to the program's peer channel;
// each connection is registered here with its channel end (a connected
// local socket). A message goes to every registered end as one line of
// text: the code and the entry's fields in decimal, or the code and the
// path, ended by a line feed. A path travels as text where the desktop it
// was written for used a global atom. Without a registered client nothing
// is sent and nothing is reported as delivered.
//
// Main thread only.
#pragma once

struct ProjektInfo;

constexpr int kSurfaceNoProjectLeft = 406;
constexpr int kNoticeHdProjectClosed = 302, kNoticeRamProjectClosed = 303;
// "SyncFlags" bit 0x400: the closed-project notices are not sent.
constexpr int kSyncFlagsNoProjectNotices = 0x400;

void AddControlSurfacePeer(int fd);
void RemoveControlSurfacePeer(int fd);
int ControlSurfacePeerCount();

// The number of clients the message reached.
int SendControlSurfaceMessage(int code, int value, int channel, int track, int a, int b, int c,
                              int d, int e, float f, int g);
// Forces ".HDP" on the path (the caller's buffer, at least 260 bytes).
int NotifyHdProjectClosed(char* path);
int NotifyRamProjectClosed(const char* path);
// The transport console shows the project's state; the console's displays
// come with the transport windows, so this only counts the refreshes.
void UpdateTransportForProject(ProjektInfo* project, ProjektInfo* previous);
int TransportRefreshCount();
