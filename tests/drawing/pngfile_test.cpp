// PNG files of tile pictures: the indexed ones written read back index for
// index, every form a paint program saves is read as its colours, and files
// that are not whole PNG pictures are refused with their reason.
#include <gtest/gtest.h>

#include "drawing/pngfile.h"
#include "support/pngwriter.h"
#include "system/operationerror.h"

using namespace pngtest;

namespace {

// Seven is odd, so neighbouring pixels differ in every palette size used here. The row number is
// added because 24 * 7 = 168 is a multiple of 2 and 4: without it each row would repeat the one
// above in those sizes, and a mixed-up row would not show. Colours may be at most 256, or the cast
// would cut the index.
TIndexedPixels CountingPixels(int Width, int Height, int Colours) {
  TIndexedPixels pixels{Width, Height, {}};
  for (int i = 0; i < Width * Height; ++i) pixels.Pixels.push_back(static_cast<uint8_t>((i * 7 + i / Width) % Colours));
  return pixels;
}

TEST(PngFile, WritesIndexedPicturesInTheBitsTheirPaletteNeeds) {
  for (const auto& [colours, bits] : std::vector<std::pair<int, int>>{{2, 1}, {4, 2}, {16, 4}, {256, 8}}) {
    const TIndexedPixels pixels = CountingPixels(24, 9, colours);
    TPalette palette;
    // Entry 1 is 0xFF010203. At i = 255 the product is 0x010100FD, past 24 bits; the OR with
    // 0xFF000000 swallows the carry, so that entry stays opaque too.
    for (int i = 0; i < colours; ++i) palette.push_back(0xFF000000u | static_cast<uint32_t>(i * 0x010203));
    const TPicture read = DecodePng(EncodePng(pixels, palette), QStringLiteral("p.png"));
    EXPECT_TRUE(read.Indexed);
    EXPECT_EQ(read.BitDepth, bits) << colours;
    EXPECT_EQ(read.Width, 24);
    EXPECT_EQ(read.Height, 9);
    EXPECT_EQ(read.Samples, pixels.Pixels) << colours;
  }
}

// Samples holds one value a channel, pixel after pixel, at the form's own depth: two for grey, six
// for RGB. For a palette form Rgba holds just the two indices.
struct TReadCase {
  const char* Name;
  TPngForm Form;
  std::vector<uint16_t> Samples;  // of a 2 x 1 picture
  std::vector<uint8_t> Rgba;      // what is read: 8 bytes
};

// Two pixels of each form, read as RGBA of 8 bits a channel; an indexed
// picture's indices are read as they are.
TEST(PngFile, ReadsEveryFormAsColoursOrIndexes) {
  // Levels below 8 bits are stretched to the full range: 1 of 3 gives 85, 14 of 15 gives 238.
  // Levels of 16 bits are divided by 257, so 514 gives 2. A form without alpha reads as 255.
  const TReadCase cases[] = {
      {"Grey1", {PNG_COLOR_TYPE_GRAY, 1}, {1, 0}, {255, 255, 255, 255, 0, 0, 0, 255}},
      {"Grey2", {PNG_COLOR_TYPE_GRAY, 2}, {1, 3}, {85, 85, 85, 255, 255, 255, 255, 255}},
      {"Grey4", {PNG_COLOR_TYPE_GRAY, 4}, {1, 14}, {17, 17, 17, 255, 238, 238, 238, 255}},
      {"Grey8", {PNG_COLOR_TYPE_GRAY, 8}, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
      {"GreyAlpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {9, 255, 9, 0}, {9, 9, 9, 255, 9, 9, 9, 0}},
      {"Rgb8", {PNG_COLOR_TYPE_RGB, 8}, {1, 2, 3, 250, 251, 252}, {1, 2, 3, 255, 250, 251, 252, 255}},
      {"Rgba8", {PNG_COLOR_TYPE_RGBA, 8}, {1, 2, 3, 255, 4, 5, 6, 128}, {1, 2, 3, 255, 4, 5, 6, 128}},
      {"Rgb16Exact", {PNG_COLOR_TYPE_RGB, 16}, {257, 0, 65535, 514, 771, 1028}, {1, 0, 255, 255, 2, 3, 4, 255}},
      {"Rgba16", {PNG_COLOR_TYPE_RGBA, 16}, {0, 0, 0, 65535, 257, 257, 257, 0}, {0, 0, 0, 255, 1, 1, 1, 0}},
      {"RgbInterlaced", {PNG_COLOR_TYPE_RGB, 8, true}, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 255, 40, 50, 60, 255}},
      {"Indexed1", {PNG_COLOR_TYPE_PALETTE, 1, false, 2}, {1, 0}, {1, 0}},
      {"Indexed2", {PNG_COLOR_TYPE_PALETTE, 2, false, 4}, {3, 2}, {3, 2}},
      {"Indexed4", {PNG_COLOR_TYPE_PALETTE, 4, true, 16}, {15, 9}, {15, 9}},
      {"Indexed8", {PNG_COLOR_TYPE_PALETTE, 8, false, 256}, {200, 17}, {200, 17}},
  };
  for (const TReadCase& c : cases) {
    const TPicture read = DecodePng(PngBytes(2, 1, c.Form, c.Samples), QStringLiteral("p.png"));
    EXPECT_EQ(read.Indexed, c.Form.ColourType == PNG_COLOR_TYPE_PALETTE) << c.Name;
    // The depth reported is the file's, 16 for Rgba16, although the samples read are 8 bits each.
    EXPECT_EQ(read.BitDepth, c.Form.BitDepth) << c.Name;
    EXPECT_EQ(read.Samples, c.Rgba) << c.Name;
  }
}

// An interlaced picture larger than its first pass reads whole.
TEST(PngFile, ReadsAnInterlacedPictureWhole) {
  // The 187 pixels stay below 251, so each has its own value and one put in the wrong place shows.
  // Neither 17 nor 11 is a multiple of 8, so the interlacing's 8 x 8 pattern is cut short at both
  // edges.
  std::vector<uint16_t> samples;
  for (int i = 0; i < 17 * 11; ++i) samples.push_back(static_cast<uint16_t>(i % 251));
  const TPicture read = DecodePng(PngBytes(17, 11, {PNG_COLOR_TYPE_PALETTE, 8, true, 256}, samples), QStringLiteral("p.png"));
  EXPECT_EQ(read.Samples, std::vector<uint8_t>(samples.begin(), samples.end()));
}

// The whole message must match. A picture that is read after all is a failure that lets the later
// cases still run.
void ExpectRefused(std::span<const uint8_t> Bytes, const char* Message) {
  try {
    DecodePng(Bytes, QStringLiteral("p.png"));
    ADD_FAILURE() << "read: " << Message;
  } catch (const TOperationError& error) {
    EXPECT_EQ(error.Message().toStdString(), Message);
  }
}

TEST(PngFile, RefusesWhatIsNoWholePicture) {
  const std::vector<uint8_t> good = PngBytes(8, 8, {PNG_COLOR_TYPE_RGB, 8}, std::vector<uint16_t>(8 * 8 * 3, 9));
  ExpectRefused(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "\"p.png\" is not a PNG file.");
  ExpectRefused({}, "\"p.png\" is not a PNG file.");
  // Takes off the closing 12-byte IEND chunk and the 8 bytes before it.
  ExpectRefused(std::span(good).first(good.size() - 20),
                "\"p.png\" cannot be read as a PNG file: the file ends before the picture does.");
  // The 8-byte signature and the first chunk's length are there, so this counts as cut short, not
  // as another kind of file.
  ExpectRefused(std::span(good).first(12), "\"p.png\" cannot be read as a PNG file: the file ends before the picture does.");
  std::vector<uint8_t> damaged = good;
  damaged[damaged.size() / 2] ^= 0xFF;  // inside the compressed pixels: their checksum fails
  EXPECT_THROW(DecodePng(damaged, QStringLiteral("p.png")), TOperationError);

  // Only multiples of 257 are exact 8-bit levels. The 258 is sample 4, and 4 / 3 makes it pixel 1.
  ExpectRefused(PngBytes(2, 1, {PNG_COLOR_TYPE_RGB, 16}, {257, 257, 257, 257, 258, 257}),
                "\"p.png\" holds 16 bits a channel, and pixel (1, 0) has the level 258, which no 8-bit level gives: "
                "save the picture with 8 bits a channel.");
  // One pixel wider than the limit, at one bit a pixel.
  ExpectRefused(PngBytes(static_cast<int>(MaxPictureWidth) + 1, 1, {PNG_COLOR_TYPE_GRAY, 1},
                         std::vector<uint16_t>(MaxPictureWidth + 1, 0)),
                "\"p.png\" is a picture of 4097 x 1 pixels, larger than any picture of an archive's tiles.");
}

}  // namespace
