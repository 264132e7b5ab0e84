// The view follow rules of the play cursor.
#include "engine/PlayPositionFollow.h"

#include <gtest/gtest.h>

TEST(PlayCursorFollow, PageAndSmoothModesKeepTheCursorInsideTheProject) {
  struct Case {
    const char* name;
    bool page, reverse;
    int64_t cursor, start, width, length, result;
  };
  const Case cases[] = {
      {"page: inside stays", true, false, 500, 0, 1200, 100000, 0},
      {"page: past the right edge", true, false, 1300, 0, 1200, 100000, 1200},
      {"page: reverse near the left edge", true, true, 1050, 1000, 1200, 100000, 0},
      {"page: never past the end", true, false, 99900, 98000, 1200, 100000, 98800},
      {"smooth: middle", false, false, 5000, 0, 1000, 100000, 4500},
      {"smooth: near the start stays at 0", false, false, 300, 0, 1000, 100000, 0},
      {"smooth: near the end", false, false, 99990, 0, 1000, 100000, 99000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FollowViewStart(c.page, c.reverse, c.cursor, c.start, c.width, c.length), c.result)
        << c.name;
}
