// picture.cpp - loads the starting picture of a graphics screen with SDL2_image and puts it
// into page 0 of the frame buffer.  The file is read into memory once (at most
// PICTURE_FILE_MAX_BYTES), its kind and size taken from its header, and only a picture whose
// sides fit a graphics mode is decoded, by SDL2_image's decoder of that kind: a file that
// claims 23000 x 23000 pixels costs a header's read, not gigabytes.  The decoded size is
// checked again.  The pixels are converted to 0x00RRGGBB; transparent parts come out as the
// colour under them in the file (the alpha byte is dropped).
// Known limits: PNG, JPEG and BMP only (the kinds whose size is read here); a file too large
// for any picture of a graphics mode is refused unread.
#include "display/window/picture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/graphics.h"
#include "pc/pc.h"

namespace {
// Larger than any file of a picture of at most 4096 x 4096 pixels (a PNG of 16-bit RGBA
// pixels stored without compression takes 128 MiB).
constexpr size_t PICTURE_FILE_MAX_BYTES = 256u << 20;
constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t PNG_IHDR_LENGTH = 13;
constexpr size_t PNG_SIZE_END = 24;       // signature, chunk length and type, width, height
constexpr uint8_t JPEG_MARK = 0xFF;
constexpr uint8_t JPEG_SOI = 0xD8, JPEG_EOI = 0xD9, JPEG_SOS = 0xDA, JPEG_TEM = 0x01;
constexpr uint8_t JPEG_RST0 = 0xD0, JPEG_RST7 = 0xD7;
constexpr size_t BMP_FILE_HEADER = 14;    // "BM", file size, reserved words, pixel offset
constexpr uint32_t BMP_CORE_HEADER = 12;  // the oldest information header: 16-bit sides
constexpr uint32_t BMP_INFO_HEADER_MIN = 16;  // every later one: 32-bit sides first
constexpr const char* KIND_NAMES[] = {"", "PNG", "JPEG", "BMP"};

uint32_t big16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t big32(const uint8_t* p) { return big16(p) << 16 | big16(p + 2); }
uint32_t little16(const uint8_t* p) { return static_cast<uint32_t>(p[1] << 8 | p[0]); }
uint32_t little32(const uint8_t* p) { return little16(p + 2) << 16 | little16(p); }

constexpr uint32_t PNG_CHUNK_MAX = 0x7FFFFFFF;  // bytes of a chunk's data, at most
constexpr size_t PNG_CHUNK_FRAME = 12;           // length, type and CRC around the data

// True when the PNG's chunks, from the first after the signature, each lie whole inside the
// bytes, up to an IEND chunk.  The decoder's reader does not look for the end of the data, so
// a chunk that runs past it would have it read on (and check sums of) bytes that are not there.
bool png_chunks_whole(const uint8_t* data, size_t length) {
  size_t at = sizeof PNG_SIGNATURE;
  for (;;) {
    if (length - at < PNG_CHUNK_FRAME) return false;
    uint32_t size = big32(data + at);
    if (size > PNG_CHUNK_MAX || length - at - PNG_CHUNK_FRAME < size) return false;
    bool end = memcmp(data + at + 4, "IEND", 4) == 0;
    at += PNG_CHUNK_FRAME + size;
    if (end) return true;
  }
}

// A JPEG marker that begins a frame header (SOF0 to SOF15 less DHT, JPG and DAC).
bool jpeg_frame_marker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// A JPEG's sides from its first frame header, the markers before it passed as the decoder
// passes them (bytes between segments skipped, fill bytes of 0xFF taken as one): 1, or -1
// when the data end first or come to the scan or the image's end before a frame header.
int jpeg_size(const uint8_t* data, size_t length, int64_t* width, int64_t* height) {
  size_t at = 2;  // after SOI
  for (;;) {
    while (at < length && data[at] != JPEG_MARK) at++;
    while (at < length && data[at] == JPEG_MARK) at++;
    if (at >= length) return -1;
    uint8_t marker = data[at++];
    if (marker == 0 || marker == JPEG_TEM || marker == JPEG_SOI || (marker >= JPEG_RST0 && marker <= JPEG_RST7))
      continue;  // a stuffed zero or a marker without a segment
    if (marker == JPEG_EOI || marker == JPEG_SOS || length - at < 2) return -1;
    size_t segment = big16(data + at);
    if (jpeg_frame_marker(marker)) {
      if (segment < 7 || length - at < 7) return -1;  // length, precision, height, width
      *height = big16(data + at + 3);
      *width = big16(data + at + 5);
      return 1;
    }
    if (segment < 2) return -1;
    at += segment;
  }
}

// A BMP's sides from its information header: 1, or -1 when it is cut off or of no known size.
int bmp_size(const uint8_t* data, size_t length, int64_t* width, int64_t* height) {
  if (length < BMP_FILE_HEADER + 4) return -1;
  uint32_t header = little32(data + BMP_FILE_HEADER);
  const uint8_t* sides = data + BMP_FILE_HEADER + 4;
  if (header == BMP_CORE_HEADER) {
    if (length < BMP_FILE_HEADER + 8) return -1;  // the header's size and the two sides
    *width = little16(sides);
    *height = little16(sides + 2);
    return 1;
  }
  if (header < BMP_INFO_HEADER_MIN || length < BMP_FILE_HEADER + 12) return -1;
  *width = static_cast<int32_t>(little32(sides));
  int64_t rows = static_cast<int32_t>(little32(sides + 4));
  *height = rows < 0 ? -rows : rows;
  return 1;
}

// Reads the whole file `path` (at most PICTURE_FILE_MAX_BYTES) into `bytes`: 1, or -1 with the
// reason.  A FIFO without a writer reads as empty instead of waiting for one.
int read_picture_file(const std::string& path, std::string* bytes, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = strerror(errno);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = strerror(errno);
      close(fd);
      return -1;
    }
    if (n == 0) break;
    if (bytes->size() + static_cast<size_t>(n) > PICTURE_FILE_MAX_BYTES) {
      *error = "the file is larger than " + std::to_string(PICTURE_FILE_MAX_BYTES >> 20) +
               " MiB, more than any picture of a graphics mode takes";
      close(fd);
      return -1;
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return 1;
}

// A side of "WxH": its digits read without overflow, anything above 2^20 kept as 2^20 (too
// big either way), so that a huge number is never wrapped round into a small one.
int parse_side(const std::string& digits) {
  long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > 1L << 20) return 1 << 20;
  }
  return static_cast<int>(value);
}

bool parse_size(const std::string& spec, int* width, int* height) {
  size_t x = spec.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == spec.size() ||
      spec.find('x', x + 1) != std::string::npos ||
      spec.find_first_not_of("0123456789x") != std::string::npos)
    return false;
  *width = parse_side(spec.substr(0, x));
  *height = parse_side(spec.substr(x + 1));
  return true;
}

bool side_ok(int64_t side) { return side >= 1 && side <= GRAPHICS_MAX_SIDE; }

std::string size_error(int64_t width, int64_t height) {
  return "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels; each side must be 1 to " + std::to_string(GRAPHICS_MAX_SIDE);
}
}  // namespace

int picture_header_size(const uint8_t* data, size_t length, PictureKind* kind, int64_t* width,
                        int64_t* height) {
  if (length >= sizeof PNG_SIGNATURE && memcmp(data, PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0) {
    *kind = PICTURE_PNG;
    const uint8_t* chunk = data + sizeof PNG_SIGNATURE;
    if (length < PNG_SIZE_END || big32(chunk) != PNG_IHDR_LENGTH || memcmp(chunk + 4, "IHDR", 4) != 0)
      return -1;
    *width = big32(chunk + 8);
    *height = big32(chunk + 12);
    return 1;
  }
  if (length >= 2 && data[0] == JPEG_MARK && data[1] == JPEG_SOI) {
    *kind = PICTURE_JPEG;
    return jpeg_size(data, length, width, height);
  }
  if (length >= 2 && data[0] == 'B' && data[1] == 'M') {
    *kind = PICTURE_BMP;
    return bmp_size(data, length, width, height);
  }
  return 0;
}

SDL_Surface* picture_decode(const uint8_t* data, size_t length, PictureKind kind) {
  SDL_Surface* (*const decoders[])(SDL_RWops*) = {nullptr, IMG_LoadPNG_RW, IMG_LoadJPG_RW, IMG_LoadBMP_RW};
  if (kind <= PICTURE_NONE || kind > PICTURE_BMP || length > INT_MAX) return nullptr;
  if (kind == PICTURE_PNG && (length < sizeof PNG_SIGNATURE || !png_chunks_whole(data, length))) {
    SDL_SetError("its PNG chunks run past the end of the file");
    return nullptr;
  }
  SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(length));
  if (!source) return nullptr;
  SDL_Surface* surface = decoders[kind](source);
  SDL_RWclose(source);
  return surface;
}

bool picture_load(const std::string& spec, Picture* picture, std::string* error) {
  struct stat info;
  int width = 0, height = 0;
  if (stat(spec.c_str(), &info) != 0 && parse_size(spec, &width, &height)) {
    if (!side_ok(width) || !side_ok(height)) {
      *error = size_error(width, height);
      return false;
    }
    picture->width = width;
    picture->height = height;
    picture->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return true;
  }
  std::string bytes, why;
  if (read_picture_file(spec, &bytes, &why) < 0) {
    *error = "cannot read the picture " + spec + ": " + why;
    return false;
  }
  PictureKind kind = PICTURE_NONE;
  int64_t header_width = 0, header_height = 0;
  int found = picture_header_size(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &kind,
                                  &header_width, &header_height);
  if (found <= 0) {
    *error = "cannot read the picture " + spec + ": " +
             (found == 0 ? std::string("not a PNG, JPEG or BMP file")
                         : std::string("its ") + KIND_NAMES[kind] + " header gives no size");
    return false;
  }
  if (!side_ok(header_width) || !side_ok(header_height)) {
    *error = size_error(header_width, header_height);
    return false;
  }
  SDL_Surface* loaded = picture_decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kind);
  if (!loaded) {
    *error = "cannot read the picture " + spec + ": " + IMG_GetError();
    return false;
  }
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!rgb) {
    *error = "cannot convert the picture " + spec + ": " + SDL_GetError();
    return false;
  }
  if (!side_ok(rgb->w) || !side_ok(rgb->h)) {
    *error = size_error(rgb->w, rgb->h);
    SDL_FreeSurface(rgb);
    return false;
  }
  picture->width = rgb->w;
  picture->height = rgb->h;
  picture->pixels.resize(static_cast<size_t>(rgb->w) * static_cast<size_t>(rgb->h));
  SDL_LockSurface(rgb);
  for (int y = 0; y < rgb->h; y++) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) +
                                                        static_cast<size_t>(y) * rgb->pitch);
    for (int x = 0; x < rgb->w; x++)
      picture->pixels[static_cast<size_t>(y) * rgb->w + x] = row[x] & 0x00FFFFFFu;
  }
  SDL_UnlockSurface(rgb);
  SDL_FreeSurface(rgb);
  return true;
}

size_t picture_image_size(const Picture& picture) {
  return graphics_image_size(picture.width, picture.height);
}

bool picture_install(const Picture& picture) {
  if (!graphics_enter_mode(picture.width, picture.height)) return false;
  size_t page_bytes = picture.pixels.size() * PC_FRAME_PIXEL_BYTES;
  int pages = graphics_pages_for(picture.width, picture.height);
  for (int p = 0; p < pages; p++) {
    uint8_t* frame = pc_mem(graphics_page_address(p), page_bytes);
    if (p == 0)
      memcpy(frame, picture.pixels.data(), page_bytes);
    else
      memset(frame, 0, page_bytes);
  }
  return true;
}
