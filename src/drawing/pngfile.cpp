/*
 * Decodes PNG bytes to samples, one index a pixel for a palette picture and RGBA for the others,
 * and encodes indexed pixels as a palette PNG, both in memory. In each direction an outer function
 * owns the buffers and passes a struct of plain pointers to a Run function, which makes the libpng
 * calls and returns false on failure. The outer function then throws, with the message that
 * ReportError left in the struct.
 */
#include "drawing/pngfile.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "system/filestore.h"
#include "system/operationerror.h"

// libpng reports errors by longjmp to the setjmp of the function that
// started the work. Every C++ object with a destructor therefore lives in the
// caller of that function: the frames a longjmp skips are libpng's and the
// plain one that called setjmp.

namespace {

constexpr std::size_t PngSignatureLength = 8;
constexpr std::size_t ErrorLength = 200;
constexpr int RgbaChannels = 4;
constexpr int WideSampleBits = 16;

// Shared by DecodePng, RunPngRead and the read callback. Samples and Rows point at vectors of
// DecodePng; the size stays here for its message when the picture is too large.
struct TPngReader {
  std::span<const uint8_t> Bytes;
  std::size_t Position = 0;
  char Error[ErrorLength] = {};
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  int BitDepth = 0;
  int ColourType = 0;
  bool TooLarge = false;
  // Called once the picture's size is known, before its pixels are read:
  // makes room for RowBytes * Height bytes and one pointer a row.
  void (*Allocate)(TPngReader& Reader, std::size_t RowBytes) = nullptr;
  std::vector<uint8_t>* Samples = nullptr;
  std::vector<png_bytep>* Rows = nullptr;
};

// Serves reading and writing, since both register their Error array as libpng's error pointer. A
// message is cut to 199 characters and the closing zero. This must not return: libpng does not
// expect to go on after an error.
void ReportError(png_structp Png, png_const_charp Message) {
  auto* reader = static_cast<char*>(png_get_error_ptr(Png));
  std::snprintf(reader, ErrorLength, "%s", Message);
  png_longjmp(Png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void ReadFromBytes(png_structp Png, png_bytep Out, png_size_t Length) {
  auto& reader = *static_cast<TPngReader*>(png_get_io_ptr(Png));
  // Position never passes the size, so this subtraction cannot wrap, as Position + Length might.
  if (reader.Bytes.size() - reader.Position < Length) png_error(Png, "the file ends before the picture does");
  std::memcpy(Out, reader.Bytes.data() + reader.Position, Length);
  reader.Position += Length;
}

// Decodes Reader.Bytes into Reader.Samples; false with Reader.Error (or
// TooLarge) set when it cannot.
bool RunPngRead(TPngReader& Reader) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, Reader.Error, ReportError, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // An error in a libpng call below comes back here as a second, nonzero return of setjmp, and the
  // structs are released in this one place.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &Reader, ReadFromBytes);
  png_read_info(png, info);
  int interlace = 0;
  png_get_IHDR(png, info, &Reader.Width, &Reader.Height, &Reader.BitDepth, &Reader.ColourType, &interlace, nullptr,
               nullptr);
  // Tested on the header alone, before room for the pixels is made, so that a small file claiming
  // a huge picture does not get that memory.
  if (Reader.Width > MaxPictureWidth || Reader.Height > MaxPictureHeight ||
      static_cast<std::size_t>(Reader.Width) * Reader.Height > MaxPicturePixels) {
    Reader.TooLarge = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Indices must keep their values, so a palette picture is not expanded to colours; the other
  // kinds all end as four channels.
  if (Reader.ColourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png);  // 1, 2 and 4 bits an index: one byte each, the value kept
  } else {
    // Grey levels are scaled to the full range: at 2 bits, level 1 becomes 85 and level 3 becomes
    // 255.
    if (Reader.ColourType == PNG_COLOR_TYPE_GRAY && Reader.BitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (!(Reader.ColourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    // Opaque alpha is added only where neither an alpha channel nor a tRNS chunk supplies one.
    if (!(Reader.ColourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_add_alpha(png, Reader.BitDepth == WideSampleBits ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  // Has to follow every png_set call: from here png_get_rowbytes counts the converted row, 40
  // bytes for 10 pixels of 8-bit RGBA, 10 for indices.
  png_read_update_info(png, info);
  Reader.Allocate(Reader, png_get_rowbytes(png, info));
  png_read_image(png, Reader.Rows->data());
  // Reads on to the closing chunk, so that a file cut short behind its pixels still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void AllocateRows(TPngReader& Reader, std::size_t RowBytes) {
  // Samples gets its full size before a row pointer is taken, since resizing could move the bytes
  // the rows point to.
  Reader.Samples->resize(RowBytes * Reader.Height);
  Reader.Rows->resize(Reader.Height);
  for (png_uint_32 y = 0; y < Reader.Height; ++y) (*Reader.Rows)[y] = Reader.Samples->data() + y * RowBytes;
}

// 16-bit samples (most significant byte first) as 8-bit ones, where each is
// one: a level v of 8 bits is v * 257 in 16.
void NarrowWideSamples(TPicture& Picture, const QString& Name) {
  std::vector<uint8_t>& samples = Picture.Samples;
  const std::size_t count = samples.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const auto wide = static_cast<uint16_t>(samples[2 * i] << 8 | samples[2 * i + 1]);
    // 0xABAB is 171 * 257 and becomes 0xAB; 0xABAC leaves a remainder of 1 and is refused, not
    // rounded.
    if (wide % 257 != 0) {
      // i counts samples, four a pixel: in a picture 8 wide, sample 42 belongs to pixel 10, which
      // is (2, 1).
      const std::size_t pixel = i / RgbaChannels;
      const auto width = static_cast<std::size_t>(Picture.Width);
      throw TOperationError(QStringLiteral("\"%1\" holds 16 bits a channel, and pixel (%2, %3) has the level %4, "
                                           "which no 8-bit level gives: save the picture with 8 bits a channel.")
                                .arg(Name, QString::number(pixel % width), QString::number(pixel / width),
                                     QString::number(wide)));
    }
    // Narrowing in place works from the front: byte i is written after bytes 2i and 2i + 1 were
    // read, so no unread sample is lost.
    samples[i] = static_cast<uint8_t>(wide / 257);
  }
  samples.resize(count);
}

struct TPngWriter {
  std::vector<uint8_t>* Out = nullptr;
  char Error[ErrorLength] = {};
  bool OutOfMemory = false;
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  int BitDepth = 8;
  const png_color* Colours = nullptr;
  int ColourCount = 0;
  png_bytep* Rows = nullptr;
};

void WriteToBytes(png_structp Png, png_bytep Data, png_size_t Length) {
  auto& writer = *static_cast<TPngWriter*>(png_get_io_ptr(Png));
  // A C++ exception must not travel through libpng's C frames, so it becomes a flag, which
  // EncodePng turns back into std::bad_alloc. png_error waits until the handler has ended, because
  // its longjmp would leave the handler with the exception unfinished.
  try {
    writer.Out->insert(writer.Out->end(), Data, Data + Length);
  } catch (const std::bad_alloc&) {
    writer.OutOfMemory = true;
  }
  if (writer.OutOfMemory) png_error(Png, "out of memory");
}

// A vector needs no flushing, but with a null function libpng may fall back on its own, which
// takes the io pointer for a FILE.
void FlushNothing(png_structp) {}

bool RunPngWrite(TPngWriter& Writer) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, Writer.Error, ReportError, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &Writer, WriteToBytes, FlushNothing);
  png_set_IHDR(png, info, Writer.Width, Writer.Height, Writer.BitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, Writer.Colours, Writer.ColourCount);
  png_write_info(png, info);
  png_set_packing(png);  // one byte an index in memory, packed in the file
  png_write_image(png, Writer.Rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The smallest depth PNG offers for so many colours: 16 fit in 4 bits, 17 need 8.
int IndexBits(std::size_t Colours) {
  if (Colours <= 2) return 1;
  if (Colours <= 4) return 2;
  if (Colours <= 16) return 4;
  return 8;
}

}  // namespace

TPicture DecodePng(std::span<const uint8_t> Bytes, const QString& Name) {
  if (Bytes.size() < PngSignatureLength || png_sig_cmp(Bytes.data(), 0, PngSignatureLength) != 0)
    throw TOperationError(QStringLiteral("\"%1\" is not a PNG file.").arg(Name));
  TPicture picture;
  std::vector<png_bytep> rows;
  TPngReader reader;
  reader.Bytes = Bytes;
  reader.Allocate = AllocateRows;
  reader.Samples = &picture.Samples;
  reader.Rows = &rows;
  if (!RunPngRead(reader)) {
    if (reader.TooLarge) {
      throw TOperationError(QStringLiteral("\"%1\" is a picture of %2 x %3 pixels, larger than any picture of an "
                                           "archive's tiles.")
                                .arg(Name, QString::number(reader.Width), QString::number(reader.Height)));
    }
    throw TOperationError(QStringLiteral("\"%1\" cannot be read as a PNG file: %2.")
                              .arg(Name, QString::fromUtf8(reader.Error)));
  }
  picture.Width = static_cast<int>(reader.Width);
  picture.Height = static_cast<int>(reader.Height);
  picture.Indexed = reader.ColourType == PNG_COLOR_TYPE_PALETTE;
  // This remains the file's depth: for a 16-bit picture it says 16 although Samples is narrowed to
  // 8 bits below.
  picture.BitDepth = reader.BitDepth;
  if (reader.BitDepth == WideSampleBits) NarrowWideSamples(picture, Name);
  return picture;
}

TPicture ReadPngFile(const QString& Path) {
  int64_t length = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxPngFileLength, length);
  if (!bytes) {
    throw TOperationError(QStringLiteral("\"%1\" is %2 bytes long, more than a picture of an archive's tiles can be "
                                         "(%3 bytes).")
                              .arg(Path, QString::number(length), QString::number(MaxPngFileLength)));
  }
  return DecodePng(*bytes, Path);
}

std::vector<uint8_t> EncodePng(const TIndexedPixels& Pixels, const TPalette& Palette) {
  std::vector<png_color> colours(Palette.size());
  std::transform(Palette.begin(), Palette.end(), colours.begin(), [](uint32_t Argb) {
    // Each cast keeps the low byte of its shift, so 0xFF102030 gives 0x10, 0x20, 0x30 and the
    // alpha is dropped.
    return png_color{static_cast<png_byte>(Argb >> 16), static_cast<png_byte>(Argb >> 8), static_cast<png_byte>(Argb)};
  });
  std::vector<png_bytep> rows(static_cast<std::size_t>(Pixels.Height));
  // libpng reads the rows only; its interface takes them as writable.
  auto* first = const_cast<uint8_t*>(Pixels.Pixels.data());
  // Rows lie end to end without padding, so Pixels must hold Width * Height bytes.
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = first + y * static_cast<std::size_t>(Pixels.Width);
  std::vector<uint8_t> out;
  TPngWriter writer;
  writer.Out = &out;
  writer.Width = static_cast<png_uint_32>(Pixels.Width);
  writer.Height = static_cast<png_uint_32>(Pixels.Height);
  // The depth follows the palette's size, so indices have to lie below it.
  writer.BitDepth = IndexBits(Palette.size());
  writer.Colours = colours.data();
  writer.ColourCount = static_cast<int>(colours.size());
  writer.Rows = rows.data();
  if (!RunPngWrite(writer)) {
    if (writer.OutOfMemory) throw std::bad_alloc();
    throw TOperationError(QStringLiteral("Unable to make a PNG picture: %1.").arg(QString::fromUtf8(writer.Error)));
  }
  return out;
}

void WritePngFile(const QString& Path, const TIndexedPixels& Pixels, const TPalette& Palette) {
  // The picture is encoded whole before the file is written, so a failed encoding leaves Path
  // untouched.
  WriteWholeFile(Path, EncodePng(Pixels, Palette));
}
