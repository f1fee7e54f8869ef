// PNG files of every form a paint program may save, made with libpng for the
// tests of the picture reader and of `import`: indexed, grey, grey with
// alpha, RGB and RGBA; 1 to 16 bits a sample; interlaced or not.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace pngtest {

struct TPngForm {
  int ColourType = PNG_COLOR_TYPE_RGB;
  int BitDepth = 8;
  bool Interlaced = false;
  int PaletteColours = 0;  // indexed: the size of its colour table (all black)
};

inline int Channels(int ColourType) {
  switch (ColourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGBA: return 4;
    default: return 1;
  }
}

namespace detail {

inline void Append(png_structp Png, png_bytep Data, png_size_t Length) {
  auto& out = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
  out.insert(out.end(), Data, Data + Length);
}

inline void Flush(png_structp) {}

inline bool Write(std::vector<uint8_t>& Out, const TPngForm& Form, png_uint_32 Width, png_uint_32 Height,
                  png_bytep* Rows, const png_color* Colours) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &Out, Append, Flush);
  png_set_IHDR(png, info, Width, Height, Form.BitDepth, Form.ColourType,
               Form.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (Form.ColourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, Colours, Form.PaletteColours);
  png_write_info(png, info);
  png_write_image(png, Rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace detail

// Samples: Width * Height * Channels values, row by row, each below
// 2^BitDepth; packed as the form's bit depth packs them.
inline std::vector<uint8_t> PngBytes(int Width, int Height, const TPngForm& Form, const std::vector<uint16_t>& Samples) {
  const auto rowSamples = static_cast<std::size_t>(Width * Channels(Form.ColourType));
  const std::size_t rowBytes = (rowSamples * static_cast<std::size_t>(Form.BitDepth) + 7) / 8;
  std::vector<uint8_t> pixels(rowBytes * static_cast<std::size_t>(Height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(Height); ++y) {
    uint8_t* row = &pixels[y * rowBytes];
    for (std::size_t i = 0; i < rowSamples; ++i) {
      const uint16_t value = Samples[y * rowSamples + i];
      if (Form.BitDepth == 16) {
        row[2 * i] = static_cast<uint8_t>(value >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(value);
      } else {
        const std::size_t bit = i * static_cast<std::size_t>(Form.BitDepth);
        const auto shift = static_cast<int>(8 - static_cast<std::size_t>(Form.BitDepth) - bit % 8);
        row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | value << shift);
      }
    }
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(Height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = &pixels[y * rowBytes];
  const std::vector<png_color> colours(static_cast<std::size_t>(Form.PaletteColours > 0 ? Form.PaletteColours : 1));
  std::vector<uint8_t> out;
  if (!detail::Write(out, Form, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), rows.data(),
                     colours.data()))
    throw std::runtime_error("libpng could not write the test picture");
  return out;
}

}  // namespace pngtest
