// picture.h - the picture a graphics screen starts with: an image file (PNG, JPEG or BMP) or
// a blank picture of a given size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row from the top
};

// Kinds of picture file, as picture_header_size tells them.
enum PictureKind : int { PICTURE_NONE = 0, PICTURE_PNG, PICTURE_JPEG, PICTURE_BMP };

// Reads the kind of picture the `length` bytes of `data` (a file's start) begin and the width
// and height its header gives (PNG IHDR, JPEG frame header, BMP information header): sides as
// written there, of any size, a BMP's negative height (rows from the top) made positive.  1
// with *kind and the sides set; 0 for bytes of no kind known here; -1 with *kind set when the
// bytes begin that kind but end before its size, or give none.
int picture_header_size(const uint8_t* data, size_t length, PictureKind* kind, int64_t* width,
                        int64_t* height);
// Decodes the `length` bytes of `data`, a picture file of kind `kind`, with SDL2_image's
// decoder of that kind alone; null when it refuses them (SDL_GetError says why), or, for a
// PNG, when its chunks run past the bytes.
SDL_Surface* picture_decode(const uint8_t* data, size_t length, PictureKind kind);
// Reads `spec`: an image file, or "WxH" (a blank, black picture) when no file of that name
// exists.  A file's size is read from its header before anything is decoded.  False with a
// message in *error when it cannot be read or a side lies outside 1 to GRAPHICS_MAX_SIDE.
bool picture_load(const std::string& spec, Picture* picture, std::string* error);
// Bytes the virtual PC's image needs for the picture's graphics mode and its pages.
size_t picture_image_size(const Picture& picture);
// Enters the picture's graphics mode in the mapped image and puts the picture on page 0 (the
// other page blank); false when the image is too small for it.
bool picture_install(const Picture& picture);
