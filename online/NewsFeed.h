// The news feed's items: pairs of whole numbers that the main settings file
// keeps in section "NewsFeedControl" (the feed's settings word is
// ProgramSettings::NewsFeedSettings). The settings loader fills the list and
// the saver writes it back through core's settings hooks, which
// InstallOnlineHooks installs. Main thread only.
#pragma once

#include <utility>
#include <vector>

extern std::vector<std::pair<int, int>> NewsFeedItemList;

// The program calls it at start-up, tests before they load settings.
void InstallOnlineHooks();
