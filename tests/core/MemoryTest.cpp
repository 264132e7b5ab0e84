#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/Lists.h"
#include "core/Memory.h"
#include "tests/core/LogRecorder.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

// The texts of the failure reports in the log, without the report frame.
std::vector<std::string> reportedTexts(const coretest::LogRecorder& log) {
  std::vector<std::string> texts;
  const std::string prefix = "Internal Failure !\n\n";
  for (const auto& entry : log.entries()) {
    if (entry.text.rfind(prefix, 0) != 0) continue;
    const std::string rest = entry.text.substr(prefix.size());
    texts.push_back(rest.substr(0, rest.find('\n')));
  }
  return texts;
}

TEST(TypedMemory, ZeroAndNegativeSizesAreRefusedWithAReport) {
  coretest::LogRecorder log;
  struct Case {
    unsigned size;
    const char* report;
  };
  const Case cases[] = {{0, "Zero size memory allocation!"},
                        {0x80000000u, "Negative memory allocation!"},
                        {0xFFFFFFFFu, "Negative memory allocation!"}};
  for (const Case& c : cases) {
    log.clear();
    const int64_t before = MemTypeBytes(12);
    EXPECT_EQ(MyGlobalAllocMemPtr(c.size, 12), nullptr) << c.size;
    EXPECT_EQ(reportedTexts(log), std::vector<std::string>{c.report}) << c.size;
    EXPECT_NE(log.entries()[0].text.find("File: PRIM\n"), std::string::npos);
    EXPECT_EQ(MemTypeBytes(12), before);
  }
}

TEST(TypedMemory, ABadMemTypeIsReportedReturnedAndNotCounted) {
  coretest::LogRecorder log;
  std::vector<int64_t> before;
  for (int t = 0; t < kMemTypeCount; ++t) before.push_back(MemTypeBytes(t));
  for (int type : {55, -1, 1000}) {
    log.clear();
    void* memory = MyGlobalAllocMemPtr(64, type);
    ASSERT_NE(memory, nullptr) << type;
    EXPECT_EQ(reportedTexts(log), std::vector<std::string>{"Bad MemType"});
    MyGlobalFreeMemPtr(memory, 64, type);
    EXPECT_EQ(reportedTexts(log), (std::vector<std::string>{"Bad MemType", "Bad MemType"}));
  }
  for (int t = 0; t < kMemTypeCount; ++t) EXPECT_EQ(MemTypeBytes(t), before[t]) << t;
}

TEST(TypedMemory, CountersMoveByTheStatedSizes) {
  coretest::LogRecorder log;
  const int64_t before = MemTypeBytes(24);
  void* memory = MyGlobalAllocMemPtr(1000, 24);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(MemTypeBytes(24), before + 1000);
  MyGlobalFreeMemPtr(memory, 400, 24);  // the caller's size, not the block's
  EXPECT_EQ(MemTypeBytes(24), before + 600);
  MyGlobalFreeMemPtr(nullptr, 600, 24);  // null frees and counts nothing
  EXPECT_EQ(MemTypeBytes(24), before + 600);

  // A negative free size frees nothing and counts nothing.
  void* kept = MyGlobalAllocMemPtr(16, 24);
  MyGlobalFreeMemPtr(kept, 0x80000000u, 24);
  EXPECT_EQ(reportedTexts(log), std::vector<std::string>{"Negative memory free!"});
  EXPECT_EQ(MemTypeBytes(24), before + 616);
  MyGlobalFreeMemPtr(kept, 616, 24);
  EXPECT_EQ(MemTypeBytes(24), before);
}

// Hands out blocks filled with a pattern, so that a missing clear shows.
void* dirtyHeap(size_t bytes) {
  void* memory = std::malloc(bytes);
  if (memory) std::memset(memory, 0xA5, bytes);
  return memory;
}

TEST(TypedMemory, ExactlyTheZeroFillTypesComeBackCleared) {
  const std::set<int> zeroFill = {0,  3,  4,  5,  7,  8,  9,  10, 12, 13,
                                  17, 18, 26, 33, 34, 35, 44, 50, 52};
  SetHeapAllocForTesting(&dirtyHeap);
  for (int type = 0; type < kMemTypeCount; ++type) {
    auto* bytes = static_cast<unsigned char*>(MyGlobalAllocMemPtr(256, type));
    ASSERT_NE(bytes, nullptr);
    const bool cleared = std::all_of(bytes, bytes + 256, [](unsigned char b) { return b == 0; });
    EXPECT_EQ(cleared, zeroFill.count(type) == 1) << "type " << type;
    EXPECT_EQ(IsZeroFillMemType(type), zeroFill.count(type) == 1) << "type " << type;
    MyGlobalFreeMemPtr(bytes, 256, type);
  }
  SetHeapAllocForTesting(nullptr);
}

TEST(TypedMemory, TheUntypedPairBalancesAndReportsANullSizeQuery) {
  coretest::LogRecorder log;
  const int64_t before = UntypedMemBytes();
  void* a = MyMalloc(100, "X", 1);
  void* b = MyMalloc(33, "X", 2);
  ASSERT_TRUE(a && b);
  EXPECT_GE(MyGetMemSize(a), 100u);
  EXPECT_EQ(UntypedMemBytes(), before + static_cast<int64_t>(MyGetMemSize(a) + MyGetMemSize(b)));
  MyFree(a);
  MyFree(b);
  MyFree(nullptr);
  EXPECT_EQ(UntypedMemBytes(), before);
  void* typed = MyMalloc(50, "X", 3, 12);  // a typed caller is not counted here
  EXPECT_EQ(UntypedMemBytes(), before);
  std::free(typed);

  EXPECT_EQ(MyGetMemSize(nullptr), 0u);
  EXPECT_EQ(reportedTexts(log), std::vector<std::string>{"Crash in MyGetMemSize"});
}

void* noMemory(size_t) { return nullptr; }

TEST(TypedMemory, AnExhaustedHeapIsLoggedTypeByTypeAndShownOncePerRequest) {
  coretest::LogRecorder log;
  testkit::ScriptedUiHook ui;
  SetHeapAllocForTesting(&noMemory);
  EXPECT_EQ(MyGlobalAllocMemPtr(4096, 6), nullptr);
  const auto entries = log.entries();
  EXPECT_EQ(MyGlobalAllocMemPtr(100, 7), nullptr);
  SetHeapAllocForTesting(nullptr);

  ASSERT_EQ(entries.size(), 1u + kMemTypeCount + 1u);
  EXPECT_EQ(entries[0].text, "************* No Memory in MyGlobalAlloc *************");
  EXPECT_TRUE(entries[0].withHeader);
  for (int type = 0; type < kMemTypeCount; ++type) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "  MemType %02d:  %lld Bytes\n", type,
                  static_cast<long long>(MemTypeBytes(type)));
    EXPECT_EQ(entries[1 + type].text, expected);
    EXPECT_FALSE(entries[1 + type].withHeader);
  }
  const std::string& system = entries.back().text;
  EXPECT_FALSE(entries.back().withHeader);
  EXPECT_EQ(system.rfind("\r\n", 0), 0u);
  EXPECT_NE(system.find("\r\nLinux "), std::string::npos) << system;
  EXPECT_NE(system.find("\r\nFree Virtual Memory: "), std::string::npos) << system;
  EXPECT_EQ(system.substr(system.size() - 5), " MB\r\n");

  EXPECT_EQ(log.entries().size(), 2 * entries.size());
  const auto boxes = ui.records();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.kind, testkit::ScriptedUiHook::Record::Kind::MessageBox);
    EXPECT_EQ(box.text,
              "Memory Allocation failed !\n\nPlease check your system settings for Virtual "
              "Memory and restart the program");
  }
}

// --- Common pools ----------------------------------------------------------------

// Each pool test uses its own memory type; pools keep their chunks for the
// whole process, so the tests count from what they find.
TEST(CommonPools, The51stElementTakesASecondChunkAndFreedElementsComeBackLastFirst) {
  constexpr int kType = 41;
  std::vector<void*> elements;
  while (CommonPoolFreeElements(kType) > 0) {  // earlier runs left free elements
    elements.push_back(AllocElement(kType, 24, __FILE__, __LINE__));
  }
  const size_t leftOver = elements.size();
  const int32_t chunksBefore = CommonPoolChunks(kType);
  const int64_t bytesBefore = MemTypeBytes(kType);
  for (int i = 0; i < kCommonPoolChunkElements; ++i) {
    elements.push_back(AllocElement(kType, 24, __FILE__, __LINE__));
    ASSERT_NE(elements.back(), nullptr);
  }
  EXPECT_EQ(CommonPoolChunks(kType), chunksBefore + 1);
  EXPECT_EQ(CommonPoolFreeElements(kType), 0);
  elements.push_back(AllocElement(kType, 24, __FILE__, __LINE__));
  EXPECT_EQ(CommonPoolChunks(kType), chunksBefore + 2);
  EXPECT_EQ(CommonPoolFreeElements(kType), kCommonPoolChunkElements - 1);
  EXPECT_GT(MemTypeBytes(kType), bytesBefore);

  // Elements of one chunk lie in address order and do not overlap.
  for (size_t i = leftOver + 1; i < leftOver + kCommonPoolChunkElements; ++i) {
    EXPECT_GE(static_cast<char*>(elements[i]) - static_cast<char*>(elements[i - 1]), 24);
  }

  void* first = elements[leftOver + 3];
  void* second = elements[leftOver + 7];
  std::memset(first, 0x5A, 24);
  FreeElement(kType, second);
  FreeElement(kType, first);
  EXPECT_EQ(AllocElement(kType, 24, __FILE__, __LINE__), first);
  EXPECT_EQ(AllocElement(kType, 24, __FILE__, __LINE__), second);
  const auto* reused = static_cast<const unsigned char*>(first);
  EXPECT_TRUE(std::all_of(reused, reused + 24, [](unsigned char b) { return b == 0; }));
  for (void* element : elements) FreeElement(kType, element);
  EXPECT_EQ(CommonPoolFreeElements(kType),
            static_cast<int32_t>(leftOver) + 2 * kCommonPoolChunkElements);
}

// An element comes back zeroed over exactly the size asked for, at every
// size around the widths the clearing uses; the rest of the element (past
// the list node a free element carries) keeps what it held.
TEST(CommonPools, AnElementIsZeroedOverTheAskedSizeOnly) {
  constexpr int kType = 48;
  constexpr unsigned kFull = 100;
  for (unsigned size : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 63u, 64u, 65u, 99u,
                        100u}) {
    auto* element = static_cast<unsigned char*>(AllocElement(kType, kFull, __FILE__, __LINE__));
    ASSERT_NE(element, nullptr);
    std::memset(element, 0xAB, kFull);
    FreeElement(kType, element);
    ASSERT_EQ(AllocElement(kType, size, __FILE__, __LINE__), element) << size;
    for (unsigned i = 0; i < kFull; ++i) {
      if (i < size)
        EXPECT_EQ(element[i], 0) << size << " at " << i;
      else if (i >= sizeof(ListNode))
        EXPECT_EQ(element[i], 0xAB) << size << " at " << i;
    }
    FreeElement(kType, element);
  }
}

TEST(CommonPools, BadRequestsGiveNullWithAReportAndLeaveThePoolAlone) {
  coretest::LogRecorder log;
  constexpr int kType = 45;
  EXPECT_FALSE(CreateCommonPool(55, 32));
  EXPECT_FALSE(CreateCommonPool(-1, 32));
  EXPECT_FALSE(CreateCommonPool(kType, 0));
  EXPECT_EQ(AllocElement(55, 32, "CALLER", 12), nullptr);
  EXPECT_EQ(AllocElement(kType, 0, "CALLER", 13), nullptr);
  const int32_t freeBefore = CommonPoolFreeElements(kType);
  ASSERT_TRUE(CreateCommonPool(kType, 32));
  // The first chunk fixes the element size: a larger one would overrun.
  EXPECT_FALSE(CreateCommonPool(kType, 100));
  EXPECT_EQ(AllocElement(kType, 100, "CALLER", 14), nullptr);
  void* small = AllocElement(kType, 8, "CALLER", 15);  // smaller elements fit
  EXPECT_NE(small, nullptr);
  FreeElement(kType, small);
  FreeElement(kType, nullptr);
  FreeElement(99, small);  // refused: the element stays out of every list
  EXPECT_EQ(CommonPoolFreeElements(kType), freeBefore + kCommonPoolChunkElements);
  EXPECT_EQ(reportedTexts(log), std::vector<std::string>(3, "Error in CreateCommonPool"));
  for (const auto& entry : log.entries()) {
    EXPECT_NE(entry.text.find("File: CALLER\nLine: 1"), std::string::npos) << entry.text;
  }
}

TEST(CommonPools, AFailedChunkReportsTheCallerAndReturnsTheDescriptor) {
  coretest::LogRecorder log;
  testkit::ScriptedUiHook ui;
  constexpr int kType = 46;
  const int64_t descriptorBytes = MemTypeBytes(4);
  const int32_t chunksBefore = CommonPoolChunks(kType);
  // The descriptor is had, the chunk is not.
  static int calls;
  calls = 0;
  SetHeapAllocForTesting(
      [](size_t bytes) -> void* { return ++calls == 1 ? std::malloc(bytes) : nullptr; });
  EXPECT_EQ(AllocElement(kType, 40, "CALLER", 77), nullptr);
  SetHeapAllocForTesting(nullptr);
  EXPECT_EQ(MemTypeBytes(4), descriptorBytes);
  EXPECT_EQ(CommonPoolChunks(kType), chunksBefore);
  EXPECT_EQ(ui.records().size(), 1u);
  const auto reports = reportedTexts(log);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Error in CreateCommonPool");
  EXPECT_NE(log.entries().back().text.find("File: CALLER\nLine: 77\r\n"), std::string::npos);
}

TEST(CommonPools, ThreadsTakingTheLastElementsTogetherAllGetOne) {
  coretest::LogRecorder log;
  constexpr int kType = 47;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::vector<void*>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        void* element = AllocElement(kType, 16, __FILE__, __LINE__);
        taken[t].push_back(element);
        if (i % 3 == 0 && element) {
          FreeElement(kType, element);
          taken[t].back() = nullptr;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<void*> distinct;
  size_t live = 0;
  for (const auto& list : taken) {
    for (void* element : list) {
      if (!element) continue;
      ++live;
      distinct.insert(element);
    }
  }
  EXPECT_EQ(distinct.size(), live) << "an element was handed out twice";
  EXPECT_TRUE(reportedTexts(log).empty());
  for (void* element : distinct) FreeElement(kType, element);
}

}  // namespace
