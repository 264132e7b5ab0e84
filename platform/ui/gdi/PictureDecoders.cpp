#include "platform/ui/gdi/PictureDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "platform/base/Log.h"
#include "platform/ui/gdi/Dib.h"

namespace plat {

namespace {

// Files larger than this are not read into memory at all.
constexpr std::int64_t kMaxPictureFileBytes = std::int64_t{1} << 27;

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    log(LogLevel::Warning, "picture %s cannot be opened", path.c_str());
    return std::nullopt;
  }
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxPictureFileBytes) {
    log(LogLevel::Warning, "picture %s refused: size %lld", path.c_str(),
        static_cast<long long>(size));
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

bool sizeAcceptable(std::uint32_t width, std::uint32_t height, int bytesPerPixel) {
  if (width == 0 || height == 0 || width > kMaxBitmapDimension || height > kMaxBitmapDimension)
    return false;
  const std::int64_t stride = (std::int64_t{width} * bytesPerPixel + 3) / 4 * 4;
  return stride * height <= kMaxBitmapBytes;
}

// --- PNG -------------------------------------------------------------------

struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

struct PngErrorState {
  std::jmp_buf jump;
  char message[200];
};

void pngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
  std::longjmp(state->jump, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > src->size - src->pos) png_error(png, "file ends early");
  std::memcpy(out, src->data + src->pos, count);
  src->pos += count;
}

// Everything that must survive a longjmp lives in *result and *rows, which
// belong to the caller.
bool decodePngInto(PngSource* src, DecodedPicture* result, std::vector<png_bytep>* rows,
                   PngErrorState* err) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, err, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(err->jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, kMaxBitmapDimension, kMaxBitmapDimension);
  png_set_read_fn(png, src, pngRead);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (!sizeAcceptable(width, height, 4)) png_error(png, "picture size out of range");

  // Every kind of file is brought to 8-bit B, G, R, A.
  if (depth < 8) png_set_packing(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (depth == 16) png_set_strip_16(png);
  png_set_bgr(png);
  // The filler is asked for from what the file holds after expansion, not
  // from its raw pixel depth: 48-bit RGB has no alpha either.
  const bool hasAlpha =
      (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4 || png_get_bit_depth(png, info) != 8 ||
      png_get_channels(png, info) != 4)
    png_error(png, "unexpected pixel layout after conversion");

  result->width = static_cast<int>(width);
  result->height = static_cast<int>(height);
  result->bitsPerPixel = 32;
  result->stride = std::int64_t{width} * 4;
  result->bits.assign(static_cast<std::size_t>(result->stride) * height, 0);
  rows->resize(height);
  for (png_uint_32 k = 0; k < height; ++k)
    (*rows)[k] = result->bits.data() + static_cast<std::size_t>(result->stride) * (height - 1 - k);
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// --- JPEG ------------------------------------------------------------------

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

// A file that ends before its last scan line is damaged, not a grey picture.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(cinfo);
}

bool decodeJpegInto(std::span<const std::uint8_t> bytes, DecodedPicture* result,
                    jpeg_decompress_struct* cinfo, JpegErrorManager* err, char* message,
                    std::size_t messageSize) {
  cinfo->err = jpeg_std_error(&err->base);
  err->base.error_exit = jpegErrorExit;
  err->base.output_message = jpegOutputMessage;
  err->base.emit_message = jpegEmitMessage;
  if (setjmp(err->jump)) {
    (*cinfo->err->format_message)(reinterpret_cast<j_common_ptr>(cinfo), message);
    message[messageSize - 1] = 0;
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(cinfo, TRUE);
  if (!sizeAcceptable(cinfo->image_width, cinfo->image_height, 3)) {
    std::snprintf(message, messageSize, "picture size out of range");
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  cinfo->out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 3) {
    std::snprintf(message, messageSize, "unexpected component count");
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  const int width = static_cast<int>(cinfo->output_width);
  const int height = static_cast<int>(cinfo->output_height);
  result->width = width;
  result->height = height;
  result->bitsPerPixel = 24;
  result->stride = dibStride(24, width);
  result->bits.assign(static_cast<std::size_t>(result->stride) * height, 0);
  while (cinfo->output_scanline < cinfo->output_height) {
    const int k = static_cast<int>(cinfo->output_scanline);
    JSAMPROW row =
        result->bits.data() + static_cast<std::size_t>(result->stride) * (height - 1 - k);
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}

}  // namespace

bool hasPngSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && png_sig_cmp(bytes.data(), 0, 4) == 0;
}

// Whether every chunk before IEND declares no more data than the file still
// holds: libpng allocates a text chunk's declared length before reading it.
static bool pngChunksFit(std::span<const std::uint8_t> bytes) {
  std::size_t pos = 8;
  while (bytes.size() - pos >= 8) {
    const std::uint8_t* p = bytes.data() + pos;
    const std::uint64_t length = (std::uint64_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    if (length + 12 > bytes.size() - pos) return false;
    if (std::memcmp(p + 4, "IEND", 4) == 0) return true;
    pos += static_cast<std::size_t>(length) + 12;
  }
  return true;  // a file cut after a chunk: libpng reports what is missing
}

std::optional<DecodedPicture> decodePng(std::span<const std::uint8_t> bytes) {
  if (!hasPngSignature(bytes)) {
    log(LogLevel::Warning, "PNG refused: no PNG signature");
    return std::nullopt;
  }
  if (bytes.size() < 8 || !pngChunksFit(bytes)) {
    log(LogLevel::Warning, "PNG refused: a chunk is longer than the file");
    return std::nullopt;
  }
  PngSource src{bytes.data(), bytes.size(), 0};
  DecodedPicture result;
  std::vector<png_bytep> rows;
  PngErrorState err{};
  if (!decodePngInto(&src, &result, &rows, &err)) {
    log(LogLevel::Warning, "PNG refused: %s", err.message[0] ? err.message : "libpng failed");
    return std::nullopt;
  }
  return result;
}

std::optional<DecodedPicture> decodePngFile(const std::string& path) {
  auto bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return decodePng(*bytes);
}

std::optional<DecodedPicture> decodeJpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    log(LogLevel::Warning, "JPEG refused: empty file");
    return std::nullopt;
  }
  DecodedPicture result;
  jpeg_decompress_struct cinfo{};
  JpegErrorManager err{};
  char message[JMSG_LENGTH_MAX] = {};
  if (!decodeJpegInto(bytes, &result, &cinfo, &err, message, sizeof message)) {
    log(LogLevel::Warning, "JPEG refused: %s", message[0] ? message : "libjpeg failed");
    return std::nullopt;
  }
  return result;
}

std::optional<DecodedPicture> decodeJpegFile(const std::string& path) {
  auto bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return decodeJpeg(*bytes);
}

}  // namespace plat
