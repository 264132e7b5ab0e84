// The programs connected to this one: the maker's own programs (the video
// product, the CD writer, the media manager, control clients) connect to
// the program's peer channel and announce themselves with a name and a
// kind; they leave by saying so or by closing their end. The table holds
// each announced peer with its kind, in the order of announcement.
//
// The channel is a local stream socket, "peers" in a folder "corvadyne"
// under $XDG_RUNTIME_DIR. The folder is made 0700 and must be ours and not
// open to others; the socket is made 0700 too. Each connection is checked:
// only a peer of the same user is kept, and a message longer than
// kPeerLineMax bytes ends the connection.
//
// Messages are lines of text ended by a line feed:
//   peer -> program: "HELLO <kind> <name>" (first, once), "BYE"; other lines
//                    after the announcement are read and ignored;
//   program -> peer: "<code> <fields...>" (the control-surface messages of
//                    transport/ControlSurface.h, the hand-overs with a path
//                    as text).
// An announced peer is a control-surface client too (AddControlSurfacePeer).
//
// Main thread only: PollConnectedPrograms runs from a timer of the message
// loop while the channel is open, and from waits that pump messages.
#pragma once

#include <string>

constexpr int kPeerLineMax = 512;
constexpr int kMaxConnectedPrograms = 32;

struct ConnectedProgram {
  int fd = -1;
  int kind = 0;
  std::string name;
};

// Makes the channel and its poll timer; false (logged) when there is no
// runtime folder, the folder is not safe, or another copy of the program
// listens there already. Opening again is a no-op that answers true.
bool OpenConnectedProgramChannel();
void CloseConnectedProgramChannel();
bool ConnectedProgramChannelOpen();
// The socket's path ("" while closed).
std::string ConnectedProgramChannelPath();

// Takes new connections and reads what the peers sent; the number of peers
// announced now.
int PollConnectedPrograms();

// The count word's low 16 bits: the announced peers.
int ConnectedProgramCount();
// The peer at index (null past the end).
const ConnectedProgram* GetConnectedProgram(int index);
// Sends "<code> <text>\n" to the peer at index; false when it did not go
// whole (a peer whose end is gone leaves the table).
bool SendToConnectedProgram(int index, int code, const std::string& text);
