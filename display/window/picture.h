// picture.h - the picture a graphics screen starts with: an image file (PNG, JPEG, BMP and
// the other kinds SDL2_image reads) or a blank picture of a given size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row from the top
};

// Reads `spec`: an image file, or "WxH" (a blank, black picture) when no file of that name
// exists.  False with a message in *error when it cannot be read or a side lies outside
// 1 to GRAPHICS_MAX_SIDE.
bool picture_load(const std::string& spec, Picture* picture, std::string* error);
// Bytes the virtual PC's image needs for the picture's graphics mode and its pages.
size_t picture_image_size(const Picture& picture);
// Enters the picture's graphics mode in the mapped image and puts the picture on page 0 (the
// other page blank); false when the image is too small for it.
bool picture_install(const Picture& picture);
