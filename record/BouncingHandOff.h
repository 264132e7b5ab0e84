// The hand-offs of bounce results to outside programs: the media
// application (the configured disc-authoring or video program) started
// with an argument vector, never through a shell, and the ".WX"
// description file of a channel-file bounce that it is handed.
//
// The edit-list link to a running media application (a registered message
// between processes) cannot exist here: IsMediaApplicationLinked answers 0,
// so the hand-offs that need the link never run and those meant for a
// program without it do.
//
// Main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProjektInfo;

int IsMediaApplicationLinked();

// The configured program: the track bounce's stored external program, else
// the setting "ClipvanePath". "" when none is set.
std::string MediaApplicationPath();

// Starts the configured program with the description file as its one
// argument, in the program's folder, and waits for it. Text 151 and 0 when
// there is no such program. The flags and projects are the link's, which
// does not exist here.
int RunMediaApplication(ProjektInfo* project, const char* descriptionFile, int flag1, int flag2,
                        ProjektInfo* source);

// Writes the description file (section "Files": "SampleRate", "BitDepth",
// then one key per channel name with its file's path), replacing an old
// one. 1 when written.
int WriteChannelFileDescription(const std::string& path, int sampleRate, int bits,
                                const std::vector<std::pair<std::string, std::string>>& files);
