// The picture decoders on files that ImageMagick writes, and on damaged ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ui/gdi/PictureDecoders.h"
#include "tests/kit/TestKit.h"

namespace {

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// A text chunk that declares a gigabyte in a small file is refused before
// libpng allocates what it declares; the same file with an honest chunk reads.
TEST(PictureDecoders, APngChunkLongerThanTheFileIsRefused) {
  TESTKIT_REQUIRE_TOOL("convert");
  testkit::TempDir dir;
  const auto path = dir / "small.png";
  testkit::expectTool(
      {"convert", "-size", "4x3", "xc:#204060", "-set", "comment", "hallo", path.string()});
  std::vector<std::uint8_t> bytes = readBytes(path);
  ASSERT_GT(bytes.size(), 8u);
  ASSERT_TRUE(plat::decodePng(bytes).has_value());
  std::size_t at = 8;
  while (at + 8 <= bytes.size() && std::memcmp(bytes.data() + at + 4, "tEXt", 4) != 0)
    at += 12 + ((std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) |
                bytes[at + 3]);
  ASSERT_LT(at + 8, bytes.size()) << "ImageMagick wrote no text chunk";
  putBE32(bytes.data() + at, 1073741861u);
  EXPECT_FALSE(plat::decodePng(bytes).has_value());
}

}  // namespace
