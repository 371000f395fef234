// Unit tests of the picture loader's header reader: a table of PNG, JPEG and BMP headers
// (sides of every size, the markers a JPEG may have before its frame header, BMP's two header
// forms and rows from the top, headers cut short), then the loader on files: a header that
// claims more than a graphics mode takes is refused before anything is decoded, and pictures
// written by SDL2_image's own encoders read with the sides their headers give.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fstream>
#include <string>

#include "display/window/picture.h"
#include "tests/unit/fixture.h"

namespace {
std::string big32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string big16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string little32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string little16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

const std::string PNG_START = "\x89PNG\r\n\x1a\n";
// A PNG's signature and IHDR chunk (the CRC left as zeros: the reader does not look at it).
std::string png(uint32_t width, uint32_t height) {
  return PNG_START + big32(13) + "IHDR" + big32(width) + big32(height) + std::string("\x08\x02\0\0\0", 5) +
         big32(0);
}
// A JPEG segment: marker `m` with `body`.
std::string segment(uint8_t m, const std::string& body) {
  return std::string("\xFF") + static_cast<char>(m) + big16(static_cast<uint32_t>(body.size() + 2)) + body;
}
const std::string SOI = "\xFF\xD8";
// A frame header (SOF marker `m`) of three components.
std::string sof(uint8_t m, uint32_t width, uint32_t height) {
  return segment(m, "\x08" + big16(height) + big16(width) + "\x03" + std::string(9, '\x11'));
}
// A BMP's file header and a 40-byte information header.
std::string bmp_info(int32_t width, int32_t height) {
  return "BM" + little32(0) + little32(0) + little32(54) + little32(40) + little32(static_cast<uint32_t>(width)) +
         little32(static_cast<uint32_t>(height)) + little16(1) + little16(24) + std::string(24, '\0');
}
// A BMP's file header and the oldest, 12-byte header.
std::string bmp_core(uint16_t width, uint16_t height) {
  return "BM" + little32(0) + little32(0) + little32(26) + little32(12) + little16(width) + little16(height) +
         little16(1) + little16(24);
}

struct HeaderCase {
  const char* name;
  std::string bytes;
  int found;  // picture_header_size's result
  PictureKind kind;
  int64_t width, height;
};

TEST(PictureHeader, KindAndSidesComeFromTheHeader) {
  const HeaderCase cases[] = {
      {"PNG", png(640, 480), 1, PICTURE_PNG, 640, 480},
      {"PNG of 23000 x 23000", png(23000, 23000), 1, PICTURE_PNG, 23000, 23000},
      {"PNG of the largest sides", png(0xFFFFFFFF, 0x80000000), 1, PICTURE_PNG, 0xFFFFFFFF, 0x80000000},
      {"PNG of no pixels", png(0, 7), 1, PICTURE_PNG, 0, 7},
      {"PNG cut in its height", png(640, 480).substr(0, 23), -1, PICTURE_PNG, 0, 0},
      {"PNG without IHDR first", PNG_START + big32(13) + "IDAT" + big32(1) + big32(1), -1, PICTURE_PNG, 0, 0},
      {"PNG signature alone", PNG_START, -1, PICTURE_PNG, 0, 0},
      {"JPEG", SOI + segment(0xE0, "JFIF" + std::string(10, '\0')) + sof(0xC0, 640, 480), 1, PICTURE_JPEG, 640, 480},
      {"JPEG of 23000 x 23000, progressive", SOI + sof(0xC2, 23000, 23000), 1, PICTURE_JPEG, 23000, 23000},
      {"JPEG tables first (DHT is no frame)", SOI + segment(0xC4, std::string(20, '\0')) + segment(0xDB, "q") +
                                                  sof(0xC1, 3, 2),
       1, PICTURE_JPEG, 3, 2},
      {"JPEG fill bytes and stray bytes", SOI + "\xFF\xFF\xFF" + segment(0xFE, "hi").substr(1) + "xy" + sof(0xCF, 9, 8),
       1, PICTURE_JPEG, 9, 8},
      {"JPEG scan before a frame", SOI + segment(0xDA, "\x01\x01\0\0\x3f\0") + sof(0xC0, 9, 8), -1, PICTURE_JPEG, 0, 0},
      {"JPEG end before a frame", SOI + "\xFF\xD9" + sof(0xC0, 9, 8), -1, PICTURE_JPEG, 0, 0},
      {"JPEG segment length below 2", SOI + "\xFF\xE1\x00\x01" + sof(0xC0, 9, 8), -1, PICTURE_JPEG, 0, 0},
      {"JPEG cut in its frame header", SOI + sof(0xC0, 640, 480).substr(0, 8), -1, PICTURE_JPEG, 0, 0},
      {"JPEG segment past the end", SOI + "\xFF\xE0\xFF\xF0" + sof(0xC0, 9, 8), -1, PICTURE_JPEG, 0, 0},
      {"BMP", bmp_info(320, 200), 1, PICTURE_BMP, 320, 200},
      {"BMP rows from the top", bmp_info(320, -200), 1, PICTURE_BMP, 320, 200},
      {"BMP of 23000 x 23000", bmp_info(23000, 23000), 1, PICTURE_BMP, 23000, 23000},
      {"BMP of the most negative sides", bmp_info(INT32_MIN, INT32_MIN), 1, PICTURE_BMP, INT32_MIN,
       INT64_C(2147483648)},
      {"BMP core header", bmp_core(65535, 3), 1, PICTURE_BMP, 65535, 3},
      {"BMP core header cut after its sides", bmp_core(65535, 65281).substr(0, 22), 1, PICTURE_BMP, 65535, 65281},
      {"BMP of an unknown header size", bmp_core(5, 3).replace(14, 4, little32(8)), -1, PICTURE_BMP, 0, 0},
      {"BMP cut in its height", bmp_info(320, 200).substr(0, 25), -1, PICTURE_BMP, 0, 0},
      {"GIF", "GIF89a" + little16(640) + little16(480), 0, PICTURE_NONE, 0, 0},
      {"text", "not a picture", 0, PICTURE_NONE, 0, 0},
      {"nothing", "", 0, PICTURE_NONE, 0, 0},
  };
  for (const auto& c : cases) {
    PictureKind kind = PICTURE_NONE;
    int64_t width = 0, height = 0;
    int found = picture_header_size(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &kind,
                                    &width, &height);
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    if (c.found == 1) {
      EXPECT_EQ(width, c.width) << c.name;
      EXPECT_EQ(height, c.height) << c.name;
    }
  }
}

TEST(PictureHeader, TheLoaderRefusesAHugePictureBeforeDecodingIt) {
  const std::string& dir = unit_temp_dir();
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      // Only the header: a decoder would fail on the missing pixels, after making room for them.
      {"huge.png", png(23000, 23000), "the picture is 23000x23000 pixels; each side must be 1 to 4096"},
      {"huge.jpg", SOI + sof(0xC0, 4097, 16), "the picture is 4097x16 pixels; each side must be 1 to 4096"},
      {"huge.bmp", bmp_info(16, -5000), "the picture is 16x5000 pixels; each side must be 1 to 4096"},
      {"flat.bmp", bmp_info(16, 0), "the picture is 16x0 pixels; each side must be 1 to 4096"},
      {"cut.png", png(1, 1).substr(0, 20), "its PNG header gives no size"},
      // The decoder would read and check-sum 2 GiB that are not there.
      {"long-chunk.png", png(1, 1) + big32(0x7FFFFFF0) + "tEXtabc", "its PNG chunks run past the end of the file"},
      {"no-end.png", png(1, 1), "its PNG chunks run past the end of the file"},
      {"anim.gif", "GIF89a" + little16(1) + little16(1), "not a PNG, JPEG or BMP file"},
  };
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    Picture p;
    std::string error;
    EXPECT_FALSE(picture_load(path, &p, &error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

TEST(PictureHeader, PicturesOfSdlsEncodersReadWithTheirHeadersSides) {
  const std::string& dir = unit_temp_dir();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 37, 23, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, 0xFF102030);
  const struct {
    const char* name;
    int (*save)(SDL_Surface*, const char*);
    bool lossless;
  } cases[] = {
      {"p.png", [](SDL_Surface* x, const char* f) { return IMG_SavePNG(x, f); }, true},
      {"p.jpg", [](SDL_Surface* x, const char* f) { return IMG_SaveJPG(x, f, 90); }, false},
      {"p.bmp", [](SDL_Surface* x, const char* f) { return SDL_SaveBMP(x, f); }, true},
  };
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name;
    ASSERT_EQ(c.save(s, path.c_str()), 0) << c.name << ": " << SDL_GetError();
    Picture p;
    std::string error;
    ASSERT_TRUE(picture_load(path, &p, &error)) << c.name << ": " << error;
    EXPECT_EQ(p.width, 37) << c.name;
    EXPECT_EQ(p.height, 23) << c.name;
    if (c.lossless) {
      EXPECT_EQ(p.pixels.at(0), 0x102030u) << c.name;
    }
  }
  SDL_FreeSurface(s);
}
}  // namespace
