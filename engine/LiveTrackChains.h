// The effect chains of tracks that monitor their input through the
// engine: started on the main thread when the driver's buffers are made
// (the driver thread never starts an effect: its start allocates), with the
// driver's buffer as block.
#pragma once

struct ProjektInfo;

// Sets the live block for the effect records and starts the chains of every
// track of the project whose input the live pass monitors (a chain already
// playing under the same live block keeps playing). The count of entries
// started; 0 without a project. When the driver's buffer differs from that
// of the last start (another device or buffer size), every track chain of
// every open project first takes its track's format again
// (RefreshTrackEffectFormats).
int StartLiveTrackChains(ProjektInfo* project, int bufferFrames);
