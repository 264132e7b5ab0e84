// Drum maps: the factory map, the transfer into MIDI data, the .map files
// (against Python's configparser) and the project file records (against an
// independent struct walk).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MIDI/DrumMaps.h"
#include "MIDI/MidiEditorServices.h"
#include "core/FileRequester.h"
#include "tests/MIDI/MidiTestProject.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

const std::string kPython = "/usr/bin/python3";

class OneFileRequester : public FileRequesterHook {
 public:
  explicit OneFileRequester(std::filesystem::path path) : path_(std::move(path)) {
    setFileRequesterHook(this);
  }
  ~OneFileRequester() override { setFileRequesterHook(nullptr); }
  FileRequesterAnswer ask(const FileRequesterQuery& query) override {
    asked.push_back(query);
    FileRequesterAnswer a;
    if (!path_.empty()) a.paths.push_back(path_);
    return a;
  }
  std::vector<FileRequesterQuery> asked;

 private:
  std::filesystem::path path_;
};

int Key(uint32_t message) { return static_cast<int>((message >> 8) & 0x7F); }
int Velocity(uint32_t message) { return static_cast<int>((message >> 16) & 0x7F); }

}  // namespace

TEST(DrumMaps, TheFactoryMapIsMadeOnDemandAsId1) {
  MidiVip v;
  EXPECT_EQ(FindDrumMap(v.vip, 0), nullptr);
  EXPECT_EQ(v.vip->drumMapCount, 0);
  EXPECT_EQ(FindDrumMap(v.vip, 7), nullptr);
  DrumMap* gm = FindDrumMap(v.vip, 1);
  ASSERT_NE(gm, nullptr);
  EXPECT_STREQ(gm->name, "GM GeneralMIDI");
  EXPECT_EQ(gm->id, 1);
  EXPECT_EQ(gm->flags, kDrumMapFactory);
  EXPECT_EQ(v.vip->lastDrumMapId, 1);
  EXPECT_EQ(v.vip->drumMapCount, 1);
  for (int k = 0; k < 128; ++k) {
    EXPECT_EQ(gm->entries[k]->outChan, 9) << k;
    EXPECT_EQ(gm->entries[k]->outPitch, k);
    EXPECT_EQ(gm->order[k], k);
  }
  EXPECT_EQ(gm->entries[36]->instrName, "Bass Drum 2");
  EXPECT_EQ(gm->entries[84]->instrName, "Bell Tree");
  EXPECT_EQ(gm->entries[85]->instrName, "");
  EXPECT_EQ(gm->entries[44]->group, 3);
  EXPECT_EQ(gm->entries[45]->group, -1);
  EXPECT_EQ(FindDrumMap(v.vip, 1), gm);  // made once
  DrumMap* next = CreateDrumMap(v.vip);
  EXPECT_EQ(next->id, 2);
}

TEST(DrumMaps, NamesAndRanksFollowTheEditorRules) {
  MidiVip v;
  DrumMap* map = CreateDrumMap(v.vip);
  std::memset(map->name, 'a', 61);
  MarkDrumMapNameEdited(map);
  EXPECT_EQ(std::strlen(map->name), 62u);
  MarkDrumMapNameEdited(map);
  EXPECT_EQ(std::strlen(map->name), 62u);
  SwapDrumMapOrder(map, 0, 127);
  EXPECT_EQ(map->order[0], 127);
  EXPECT_EQ(map->order[127], 0);
  EXPECT_EQ(DrumMapEntryOfRank(map, 127), 0);
  EXPECT_TRUE(map->flags & kDrumMapModified);
  EXPECT_EQ(UpdateDrumMapSolo(map), 128);
  map->entries[9]->muteSolo = 2;
  EXPECT_EQ(UpdateDrumMapSolo(map), 9);
  EXPECT_EQ(map->anySolo, 1);
  for (const auto& [name, base] : std::vector<std::pair<std::string, std::string>>{
           {"Kit.map.map", "Kit"}, {"Kit.MAP", "Kit"}, {"Kit.Map", "Kit.Map"}, {"Kit", "Kit"}})
    EXPECT_EQ(DrumMapBaseName(name), base) << name;
}

TEST(DrumMaps, TheTransferScalesVelocitiesOncePerSourceAndLeavesOtherEvents) {
  MidiVip v;
  DrumMap* map = CreateDrumMap(v.vip);
  v.tracks[0]->drumMapId = map->id;
  SetDrumMapEntry(map->entries[36], "Kick", 36, 38, 9, 1.5f, -1);
  SetDrumMapEntry(map->entries[37], "Soft", 37, 37, 9, 0.001f, -1);
  SetDrumMapEntry(map->entries[40], "Keep", 40, 41, -1, 0.5f, -1);
  MidiSource shared, empty;
  shared.set({NoteEvent(0.0, NoteOn(0, 36, 100)), NoteEvent(0.1, NoteOn(0, 37, 100)),
              NoteEvent(0.2, NoteOn(0, 36, 0)), NoteEvent(0.3, 0xB0u | 36u << 8 | 100u << 16),
              NoteEvent(0.4, NoteOn(3, 40, 100)), NoteEvent(0.5, NoteOff(3, 40, 30))});
  v.add(0, empty.p, 0, 1000);  // no event storage: skipped
  v.add(0, shared.p, 1000, 2000);
  v.add(0, shared.p, 3000, 4000);  // the same source again
  EXPECT_EQ(ApplyDrumMapToTrack(v.vip, v.tracks[0]), 1);
  const std::vector<MidiEvent> e = shared.events();
  const struct {
    uint32_t status;
    int key, velocity;
  } expected[] = {{0x99, 38, 127}, {0x99, 37, 1},  {0x99, 38, 0},
                  {0xB0, 36, 100}, {0x93, 41, 50}, {0x83, 41, 15}};
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].message & 0xFF, expected[i].status);
    EXPECT_EQ(Key(e[i].message), expected[i].key);
    EXPECT_EQ(Velocity(e[i].message), expected[i].velocity);
    EXPECT_DOUBLE_EQ(e[i].time, 0.1 * static_cast<double>(i));
  }
}

class DrumMapFileTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  MidiVip v;

  DrumMap* Sample() {
    DrumMap* map = CreateDrumMap(v.vip);
    std::strcpy(map->name, "Kit");
    for (int k = 0; k < 128; ++k) map->entries[k]->instrName = "Note " + std::to_string(k);
    SwapDrumMapOrder(map, 0, 127);
    SwapDrumMapOrder(map, 5, 64);
    DrumMapEntry* e = map->entries[5];
    SetQuantizeGrid(&e->quantize, 8, 0);   // " 4T"
    SetQuantizeGrid(&e->quantize, 15, 1);  // " 4."
    SetQuantizeGrid(&e->quantize, 13, 2);  // "64T"
    e->usingGlobal = false;
    e->outPitch = 99;
    e->outChan = 15;
    map->entries[6]->outChan = 0;
    map->entries[0]->instrName = "Gr\xfc\xdf";  // code page 1252 as stored
    return map;
  }
  static std::string Write(const std::filesystem::path& path, const std::string& text) {
    testkit::writeFile(path, text);
    return text;
  }
};

TEST_F(DrumMapFileTest, ASavedMapLoadsBackAndConfigparserReadsItsSection) {
  DrumMap* map = Sample();
  const auto path = dir / "Kit.map";
  ASSERT_TRUE(WriteDrumMapFile(map, path));
  EXPECT_FALSE(std::filesystem::exists(dir / "Kit.map.tmp"));

  std::string error;
  DrumMap* back = ReadDrumMapFile(v.vip, path, "Kit", &error);
  ASSERT_NE(back, nullptr) << error;
  EXPECT_STREQ(back->name, "Kit");
  EXPECT_EQ(back->flags, 0u);
  EXPECT_EQ(std::memcmp(back->order, map->order, 128), 0);
  for (int k = 0; k < 128; ++k) {
    SCOPED_TRACE(k);
    const DrumMapEntry* a = map->entries[k];
    const DrumMapEntry* b = back->entries[k];
    EXPECT_EQ(b->instrName, a->instrName);
    EXPECT_EQ(b->outPitch, a->outPitch);
    EXPECT_EQ(b->outChan, a->outChan);
    EXPECT_EQ(b->usingGlobal, a->usingGlobal);
    for (int kind = 0; kind < 3; ++kind)
      EXPECT_EQ(GetQuantizeGridIndex(&b->quantize, kind), GetQuantizeGridIndex(&a->quantize, kind));
    EXPECT_EQ(std::memcmp(b->quantize.dotted, a->quantize.dotted, 3), 0);
  }

  const std::string script = R"(
import configparser, sys
c = configparser.RawConfigParser()
c.optionxform = str
c.read(sys.argv[1], encoding='cp1252')
s = c['MAP']
names = ['Pitch','InstrName','Raster','Length','DisplayWidth','LengthDot','RasterDot',
         'DisplayWidthDot','UsingGlobal','OutPitch','OutChan']
want = [n + str(i) for i in range(128) for n in names]
assert list(s.keys()) == want, list(s.keys())[:12]
print(s['Pitch0'], s['Pitch127'], s['InstrName127'], s['Raster64'], s['Length64'],
      s['DisplayWidth64'], s['LengthDot64'], s['OutChan64'], s['OutChan65'], s['OutChan1'])
)";
  const auto py = dir / "read.py";
  testkit::writeFile(py, script);
  // Rank 0 holds entry 127, rank 127 entry 0, rank 64 entry 5.
  EXPECT_EQ(testkit::expectTool({kPython, py.string(), path.string()}),
            "127 0 Gr\xc3\xbc\xc3\x9f 8 15 13 1 16 -1 -1\n");
}

TEST_F(DrumMapFileTest, OutputChannelsAreClampedWhenRead) {
  const auto path = dir / "Chan.map";
  const struct {
    const char* value;
    int outChan;
  } rows[] = {{"-1", -1}, {"0", -1}, {"1", 0}, {"16", 15}, {"17", 15}, {"-9", -1}};
  std::string text = "[MAP]\r\n";
  for (int i = 0; i < 6; ++i)
    text += "Pitch" + std::to_string(i) + "=" + std::to_string(10 + i) + "\r\nOutChan" +
            std::to_string(i) + "=" + rows[i].value + "\r\n";
  Write(path, text);
  std::string error;
  DrumMap* map = ReadDrumMapFile(v.vip, path, "Chan", &error);
  ASSERT_NE(map, nullptr) << error;
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(map->entries[10 + i]->outChan, rows[i].outChan) << rows[i].value;
  // Ranks without a "Pitch" key leave their entries alone: entry 0 too.
  EXPECT_EQ(map->entries[0]->instrName, "");
  EXPECT_EQ(map->order[0], 0);
  EXPECT_EQ(map->order[10], 0);
  EXPECT_EQ(map->order[15], 5);
  EXPECT_EQ(testkit::readFile(path), text);  // reading never writes
}

TEST_F(DrumMapFileTest, FilesThatCannotBeDrumMapsAreRefusedAndCreateNothing) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a note above 127", "[MAP]\nPitch0=12\nPitch1=128\n"},
      {"a negative note", "[MAP]\nPitch3=-1\n"},
      {"no MAP section", "[Other]\nPitch0=1\n"},
      {"binary garbage", std::string("\x00\x01\xff[\x00MAP", 8)},
      {"cut in the middle", "[MAP]\nPitch0=1\nInstrName0=Ki"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir / "Bad.map";
    Write(path, c.text);
    const int32_t count = v.vip->drumMapCount;
    std::string error;
    DrumMap* map = ReadDrumMapFile(v.vip, path, "Bad", &error);
    if (std::string(c.what) == "cut in the middle") {
      ASSERT_NE(map, nullptr) << error;  // what is there is read
      EXPECT_EQ(map->entries[1]->instrName, "Ki");
      continue;
    }
    EXPECT_EQ(map, nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(v.vip->drumMapCount, count);
    EXPECT_EQ(testkit::readFile(path), c.text);
  }
  std::string error;
  EXPECT_EQ(ReadDrumMapFile(v.vip, dir / "Missing.map", "M", &error), nullptr);
}

TEST_F(DrumMapFileTest, SavingOverAnExistingFileAsksAndReplacesItWhole) {
  testkit::ScriptedUiHook ui;
  DrumMap* map = Sample();
  map->flags |= kDrumMapModified;
  const auto path = dir / "Kit.map";
  const std::string old = Write(path, "[MAP]\nPitch0=1\n");
  OneFileRequester requester(dir / "Kit.map.map");
  ui.queueMessageAnswer(kIdNo);
  EXPECT_FALSE(SaveDrumMapFile(map));
  EXPECT_EQ(testkit::readFile(path), old);
  EXPECT_TRUE(map->flags & kDrumMapModified);
  ui.queueMessageAnswer(kIdYes);
  EXPECT_TRUE(SaveDrumMapFile(map));
  EXPECT_FALSE(map->flags & kDrumMapModified);
  EXPECT_EQ(requester.asked.at(1).name, "Kit.map");
  EXPECT_EQ(requester.asked.at(1).title, "Save Map...");
  std::string error;
  DrumMap* back = ReadDrumMapFile(v.vip, path, "Kit", &error);
  ASSERT_NE(back, nullptr) << error;
  EXPECT_EQ(back->entries[5]->outPitch, 99);
  EXPECT_FALSE(std::filesystem::exists(dir / "Kit.map.tmp"));
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "File already exist, Overwrite?");
  EXPECT_EQ(records[0].caption, "Question...");
}

TEST_F(DrumMapFileTest, LoadingNamesTheMapAfterTheFile) {
  testkit::ScriptedUiHook ui;
  Write(dir / "Rock.MAP", "[MAP]\nPitch0=36\nInstrName0=Kick\n");
  OneFileRequester requester(dir / "Rock.MAP");
  DrumMap* map = LoadDrumMapFile(v.vip);
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->name, "Rock");
  EXPECT_EQ(map->entries[36]->instrName, "Kick");
  EXPECT_EQ(requester.asked.at(0).title, "Load Map...");
  EXPECT_EQ(requester.asked.at(0).name, "*.map");
  Write(dir / "Rock.MAP", "[MAP]\nPitch0=300\n");
  const int32_t count = v.vip->drumMapCount;
  EXPECT_EQ(LoadDrumMapFile(v.vip), nullptr);
  EXPECT_EQ(v.vip->drumMapCount, count);
  ASSERT_EQ(ui.records().size(), 1u);  // the refusal is said
  EXPECT_NE(ui.records()[0].text.find("outside the notes 0 to 127"), std::string::npos);
}

TEST_F(DrumMapFileTest, RemovingAMapInUseAsksWhetherToTransferIt) {
  testkit::ScriptedUiHook ui;
  MidiVip two(2);
  DrumMap* map = CreateDrumMap(two.vip);
  SetDrumMapEntry(map->entries[36], "Kick", 36, 40, 9, 1.0f, -1);
  two.tracks[0]->drumMapId = map->id;
  two.tracks[1]->drumMapId = map->id;
  MidiSource source;
  source.set({NoteEvent(0.0, NoteOn(0, 36, 100))});
  two.add(0, source.p, 0, 100);
  DrumMap* current = map;
  ui.queueRequesterAnswer(1);  // "&Abbruch"
  EXPECT_FALSE(DeleteDrumMapWithPrompt(two.vip, &current));
  EXPECT_EQ(two.vip->drumMapCount, 1);
  ui.queueRequesterAnswer(0);  // transfer
  EXPECT_TRUE(DeleteDrumMapWithPrompt(two.vip, &current));
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(two.vip->drumMapCount, 0);
  EXPECT_EQ(two.tracks[0]->drumMapId, 0);
  EXPECT_EQ(two.tracks[1]->drumMapId, 0);
  EXPECT_EQ(Key(source.events()[0].message), 40);
  EXPECT_NE(ui.records()[0].text.find("2"), std::string::npos);
}

TEST_F(ProjectFileTest, DrumMapsTravelInTheProjectFileAsTheirRecords) {
  ProjektInfo* p = NewVip(1);
  ASSERT_NE(p, nullptr);
  DrumMap* map = CreateDrumMap(p);
  std::strcpy(map->name, "House");
  map->flags = kDrumMapModified | kDrumMapEditorCopy;
  map->sourceId = 1;
  SwapDrumMapOrder(map, 3, 100);
  for (int k = 0; k < 128; ++k) {
    DrumMapEntry* e = map->entries[k];
    e->instrName = std::string(static_cast<size_t>(k % 7 + 1), static_cast<char>('a' + k % 26));
    e->outPitch = static_cast<uint8_t>(127 - k);
    e->outChan = static_cast<int8_t>(k % 17 - 1);
    e->velocityFactor = 0.25f * static_cast<float>(k % 9);
    e->group = static_cast<int8_t>(k % 7 - 1);
    e->colorIndex = k % 10;
    e->muteSolo = static_cast<uint32_t>(k % 4);
    e->usingGlobal = k % 2 == 0;
    SetQuantizeGrid(&e->quantize, k % 14, 0);
    SetQuantizeGrid(&e->quantize, k % 20, 1);
    SetQuantizeGrid(&e->quantize, (k + 3) % 20, 2);
    e->quantize.flStrength = 0.5 + k;
    e->quantize.flSwing = 0.25;
    e->quantize.flWindow = 0.75;
    e->quantize.flOffset = -1.5;
    e->quantize.nTole = static_cast<uint8_t>(k);
    e->quantize.flGraceWindow = 0.125 * k;
  }
  const auto path = dir.path() / "Drums.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);

  const std::string script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'RIFF'
def chunks(buf, at, end):
    while at + 8 <= end:
        cid, size = struct.unpack_from('<4sI', buf, at)
        yield cid, at + 8, size
        at += 8 + size + (size & 1)
for cid, at, size in chunks(data, 12, len(data)):
    if cid == b'LIST' and data[at:at+4] == b'mdrl':
        inner = list(chunks(data, at + 4, at + size))
        ids = [c for c, _, _ in inner]
        assert ids == [b'mdrm'] + [b'mdri'] * 128, ids[:3]
        assert inner[0][2] == 204 and all(s == 232 for _, _, s in inner[1:])
        _, m, _ = inner[0]
        name = data[m:m+64].split(b'\0')[0].decode()
        mid, flags = struct.unpack_from('<iI', data, m + 64)
        source, = struct.unpack_from('<i', data, m + 200)
        _, e, _ = inner[1 + 5]
        pitch, out = data[e], data[e+1]
        ch, grp = struct.unpack_from('<ii', data, e + 132)
        vel, = struct.unpack_from('<f', data, e + 140)
        const, = struct.unpack_from('<i', data, e + 168)
        grace, = struct.unpack_from('<d', data, e + 224)
        print(name, mid, flags, source, len(inner), pitch, out, ch, grp, vel, const, grace)
)";
  const auto py = dir.path() / "walk.py";
  testkit::writeFile(py, script);
  EXPECT_EQ(testkit::expectTool({kPython, py.string(), path.string()}),
            "House 1 3 1 129 5 122 4 4 1.25 1536 0.625\n");

  ProjektInfo* back = Read(path);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->drumMapCount, 1);
  EXPECT_EQ(back->lastDrumMapId, 1);
  const auto* m = reinterpret_cast<const DrumMap*>(ListFirst(&back->drumMaps));
  EXPECT_STREQ(m->name, "House");
  EXPECT_EQ(m->flags, map->flags);
  EXPECT_EQ(m->sourceId, 1);
  EXPECT_EQ(std::memcmp(m->order, map->order, 128), 0);
  for (int k = 0; k < 128; ++k) {
    SCOPED_TRACE(k);
    const DrumMapEntry* a = map->entries[k];
    const DrumMapEntry* b = m->entries[k];
    EXPECT_EQ(b->pitch, a->pitch);
    EXPECT_EQ(b->instrName, a->instrName);
    EXPECT_EQ(b->outPitch, a->outPitch);
    EXPECT_EQ(b->outChan, a->outChan);
    EXPECT_EQ(b->velocityFactor, a->velocityFactor);
    EXPECT_EQ(b->group, a->group);
    EXPECT_EQ(b->colorIndex, a->colorIndex);
    EXPECT_EQ(b->muteSolo, a->muteSolo);
    EXPECT_EQ(b->usingGlobal, a->usingGlobal);
    const QuantizeOptions& qa = a->quantize;
    const QuantizeOptions& qb = b->quantize;
    EXPECT_EQ(qb.startGrid, qa.startGrid);
    EXPECT_EQ(qb.lengthGrid, qa.lengthGrid);
    EXPECT_EQ(qb.displayGrid, qa.displayGrid);
    EXPECT_EQ(std::memcmp(qb.triplet, qa.triplet, 3), 0);
    EXPECT_EQ(std::memcmp(qb.dotted, qa.dotted, 3), 0);
    EXPECT_EQ(qb.lengthOff, qa.lengthOff);
    EXPECT_EQ(qb.displayOff, qa.displayOff);
    EXPECT_EQ(qb.flStrength, qa.flStrength);
    EXPECT_EQ(qb.flSwing, qa.flSwing);
    EXPECT_EQ(qb.flWindow, qa.flWindow);
    EXPECT_EQ(qb.flOffset, qa.flOffset);
    EXPECT_EQ(qb.nTole, qa.nTole);
    EXPECT_EQ(qb.flGraceWindow, qa.flGraceWindow);
  }
}
