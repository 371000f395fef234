// picture_fuzz.cpp - the picture file's header reader (the kind and the sides of a PNG, JPEG
// or BMP, read before anything is decoded) against SDL2_image's decoder of that kind.
// Invariants: the reader never reads past the bytes (AddressSanitizer sees the copy's end);
// bytes of no known kind are left alone; for a header whose sides fit a graphics mode, the
// decoder either refuses the bytes or gives exactly those sides; a PNG or JPEG header the
// reader finds no size in is one the decoder refuses too, so no such picture it could show is
// turned away.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "display/window/picture.h"
#include "pc/graphics.h"
#include "tests/fuzz/fuzz.h"

namespace {
// The decoder of `kind` on the bytes: the sides it gives, or false when it refuses them.  The
// decoders' warnings about broken chunks (libpng writes them to standard error, for nearly
// every input) go to /dev/null meanwhile.
bool decode(const std::vector<uint8_t>& bytes, PictureKind kind, int* width, int* height) {
  static const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  static const int standard_error = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  dup2(quiet, STDERR_FILENO);
  SDL_Surface* surface = picture_decode(bytes.data(), bytes.size(), kind);
  dup2(standard_error, STDERR_FILENO);
  if (!surface) return false;
  *width = surface->w;
  *height = surface->h;
  SDL_FreeSurface(surface);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // a copy of its own size, for the sanitizer
  PictureKind kind = PICTURE_NONE;
  int64_t width = -1, height = -1;
  int found = picture_header_size(bytes.data(), bytes.size(), &kind, &width, &height);
  FUZZ_CHECK(found >= -1 && found <= 1);
  if (found == 0) return 0;
  FUZZ_CHECK(kind == PICTURE_PNG || kind == PICTURE_JPEG || kind == PICTURE_BMP);
  int decoded_width = 0, decoded_height = 0;
  if (found < 0) {
    // A BMP decoder given a header cut short may read sides of its own from the bytes after,
    // of any size, and make room for them: only the other two are held to refusing.
    if (kind != PICTURE_BMP) FUZZ_CHECK(!decode(bytes, kind, &decoded_width, &decoded_height));
    return 0;
  }
  FUZZ_CHECK(width >= -(INT64_C(1) << 31) && width <= UINT32_MAX);
  FUZZ_CHECK(height >= 0 && height <= UINT32_MAX);
  if (width < 1 || width > GRAPHICS_MAX_SIDE || height < 1 || height > GRAPHICS_MAX_SIDE) return 0;
  if (decode(bytes, kind, &decoded_width, &decoded_height))
    FUZZ_CHECK(decoded_width == width && decoded_height == height);
  return 0;
}
