// picture.cpp - loads the starting picture of a graphics screen with SDL2_image and puts it
// into page 0 of the frame buffer.  The pixels are converted to 0x00RRGGBB; transparent parts
// come out as the colour under them in the file (the alpha byte is dropped).
#include "display/window/picture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "pc/graphics.h"
#include "pc/pc.h"

namespace {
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

bool side_ok(int side) { return side >= 1 && side <= GRAPHICS_MAX_SIDE; }

std::string size_error(int width, int height) {
  return "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels; each side must be 1 to " + std::to_string(GRAPHICS_MAX_SIDE);
}
}  // namespace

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
  SDL_Surface* loaded = IMG_Load(spec.c_str());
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
