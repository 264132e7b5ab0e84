// The tempo snapshot ring under ThreadSanitizer: a reader on another
// thread takes and lets go of snapshots while the writer publishes and
// frees them, and every snapshot it holds is whole and still alive.
// Built on its own (the ring is header-only) with -fsanitize=thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MIDI/TempoSnapshotRing.h"

namespace {

struct Map {
  int markers;
  double tempo[4];
};
std::atomic<int> g_alive{0};
void freeMap(Map* m) {
  g_alive.fetch_sub(1);
  delete m;
}
Map* makeMap(int round) {
  g_alive.fetch_add(1);
  const int markers = 1 + round % 4;
  auto* m = new Map{markers, {}};
  for (int i = 0; i < markers; ++i) m->tempo[i] = 100.0 * markers + i;
  return m;
}

}  // namespace

TEST(TempoSnapshotRing, AReaderSeesWholeMapsWhileTheWriterPublishes) {
  TempoSnapshotRing<Map, 20> ring(freeMap);
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      if (const Map* m = ring.acquire()) {
        for (int i = 0; i < m->markers; ++i)
          if (m->tempo[i] != 100.0 * m->markers + i) torn.fetch_add(1);
        reads.fetch_add(1);
      }
      ring.release();
    }
  });
  for (int round = 0; round < 20000 || reads.load() < 2000; ++round) ring.publish(makeMap(round));
  stop.store(true);
  reader.join();
  ring.clear();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(g_alive.load(), 0);
}
