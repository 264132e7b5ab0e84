// Decoders for the compressed picture formats the skins use: PNG through
// libpng and JPEG through libjpeg-turbo. Each fills a DIB-shaped buffer the
// picture classes take over as they are:
//  - PNG: 32 bits per pixel, bytes B, G, R, A, rows bottom-up, colours not
//    yet multiplied by alpha. Palette, grey, grey+alpha, 1..16 bits per
//    channel and interlaced files all arrive in this one shape; 16-bit
//    channels keep their high byte.
//  - JPEG: 24 bits per pixel, bytes B, G, R, rows bottom-up and padded to a
//    multiple of 4 bytes; greyscale files come out as grey BGR.
//
// A damaged or unsupported file gives nullopt and a log line; no decoder
// reads or writes outside its buffers. Pictures larger than
// kMaxBitmapDimension in either direction or kMaxBitmapBytes in all are
// refused. Callable from any thread (no shared state).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat {

struct DecodedPicture {
  int width = 0;
  int height = 0;  // rows are stored bottom-up
  int bitsPerPixel = 0;
  std::int64_t stride = 0;
  std::vector<std::uint8_t> bits;
};

std::optional<DecodedPicture> decodePngFile(const std::string& path);
std::optional<DecodedPicture> decodePng(std::span<const std::uint8_t> bytes);
std::optional<DecodedPicture> decodeJpegFile(const std::string& path);
std::optional<DecodedPicture> decodeJpeg(std::span<const std::uint8_t> bytes);

// True when the first four bytes are those of the PNG signature.
bool hasPngSignature(std::span<const std::uint8_t> bytes);

}  // namespace plat
