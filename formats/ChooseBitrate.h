// The bit-rate dialog of the MP3 export ("Formateinstellungen", dialog 509)
// as an engine function: ChooseBitrate fills the dialog's state (the list of
// rates, the stereo, algorithm and emphasis choices, which controls show),
// lets the installed dialog hook run it and takes back what the user left
// on OK. The window comes with the GUI; without a hook the question is
// cancelled and the current rate stays.
//
// Main thread.
#pragma once

#include <string>
#include <vector>

struct BitrateDialogState {
  std::vector<std::string> items;  // " %3d  kBit/s"
  std::vector<int> itemRates;      // item data
  int selected = 0;
  bool encoderOptionsShown = false;  // the algorithm and emphasis groups
  int fast = 1;                      // 165 "Schnell" 1, 684 "Hohe Qualität" 0
  int encoderChoice = 0;             // 685, always hidden
  int stereoRadio = 107;             // 107 Stereo, 855 Joint Stereo, 108 Mono
  int emphasis = 0;                  // combo 3802: "None", "50/15 ms", "CCITT"
  bool emphasisEnabled = true;
  bool id3EditorShown = false;   // 4207
  bool mpegOptionShown = false;  // 4996
  bool mpegOptionChecked = false;
};
// Runs the dialog; true on OK.
using ChooseBitrateHook = bool (*)(BitrateDialogState& state);
void SetChooseBitrateHook(ChooseBitrateHook hook);
ChooseBitrateHook GetChooseBitrateHook();

// The chosen rate, or currentRate when cancelled. The outputs are start
// values and are written only on OK; stereoMode 0 stereo, 1 joint stereo,
// 3 mono.
int ChooseBitrate(const int* rates, int count, int currentRate, int* fast, int* encoderChoice,
                  int* stereoMode, int* emphasis, int id3EditorEnabled, int mpegOptionShown);
