#include "platform/media/AudioFileDecoder.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/media/MediaAudioStream.h"

namespace plat {

namespace {

void putLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool DecodeAudioFileToWave(const std::string& source, const std::string& target,
                           std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    std::remove(target.c_str());
    return false;
  };
  MediaAudioStream stream;
  const MediaAudioStream::OpenResult opened = stream.open(source);
  if (opened == MediaAudioStream::kCannotOpen) return fail("open");
  if (opened != MediaAudioStream::kOpened) return fail("no audio stream");
  const int channels = stream.format().channels;
  const int rate = stream.format().rate;

  FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) return fail("create");
  std::vector<uint8_t> header(44, 0);
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
  uint64_t dataBytes = 0;
  std::vector<uint8_t> pcm(static_cast<size_t>(channels) * 2 * 8192);
  while (ok) {
    const int n = stream.read(pcm.data(), static_cast<int>(pcm.size()));
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (std::fwrite(pcm.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n))
      ok = false;
    dataBytes += static_cast<uint64_t>(n);
  }
  if (dataBytes > 0xFFFFFFFFull - 36) ok = false;
  if (ok) {
    header.clear();
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    putLe(header, static_cast<uint32_t>(36 + dataBytes), 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(header, 16, 4);
    putLe(header, 1, 2);
    putLe(header, static_cast<uint32_t>(channels), 2);
    putLe(header, static_cast<uint32_t>(rate), 4);
    putLe(header, static_cast<uint32_t>(rate * channels * 2), 4);
    putLe(header, static_cast<uint32_t>(channels * 2), 2);
    putLe(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLe(header, static_cast<uint32_t>(dataBytes), 4);
    ok = std::fseek(out, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), out) == header.size();
  }
  if (std::fclose(out) != 0) ok = false;
  if (!ok || dataBytes == 0) return fail(dataBytes == 0 ? "no samples" : "write");
  return true;
}

}  // namespace plat
