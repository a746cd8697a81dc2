/*
 * Feeds PNG bytes, sound and damaged, to the PNG reader and checks both what it returns and what
 * it refuses. Most inputs are assembled in memory from a signature, a header, text chunks, image
 * data and an end chunk, so one part at a time can be made wrong while the rest stays valid.
 * decodePng takes the bytes, the largest side accepted and whether to decode the pixels;
 * readPngFile adds the checks on the file itself. A refusal has to leave a reason in `problem`,
 * except where no file exists at all.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/PngBytes.h"
#include "support/TestSupport.h"
#include "support/WatchedFifo.h"
#include "thumbnails/PngFiles.h"

namespace fs = std::filesystem;

namespace {

using testing_support::kPngSignature;
using testing_support::pngChunk;
using testing_support::pngChunkClaiming;
using testing_support::pngHeader;
using testing_support::TemporaryFolder;
using testing_support::WatchedFifo;
using testing_support::zlibCompressed;

// `rows` rows of `width` RGBA pixels, each row after its filter byte.
std::string rgbaRows(std::uint32_t width, std::uint32_t rows) {
    // A row takes 1 + 4 * width bytes, so 8 rows of 8 pixels make 264. Red grows with the column
    // and green with the row, so a pixel read from the wrong place shows in its colour.
    std::string data;
    for (std::uint32_t row = 0; row < rows; ++row) {
        data += '\0';
        for (std::uint32_t x = 0; x < width; ++x) {
            data += {static_cast<char>(x * 16), static_cast<char>(row * 16), '\x40', '\xff'};
        }
    }
    return data;
}

// The lengths are given because a NUL separates keyword from text and would end a plain literal:
// 10 + 1 + 15 = 26 and 12 + 1 + 10 = 23. The second NUL is spelt with three octal digits so that
// the 1 after it is not taken into the escape.
const std::string kTexts = pngChunk("tEXt", std::string("Thumb::URI\0file:///m/a.stl", 26)) +
                           pngChunk("tEXt", std::string("Thumb::MTime\0001700000000", 23));
// Kept apart because the damaged cases count back from the end of a picture by its size.
const std::string kEnd = pngChunk("IEND", "");

// An 8 x 8 RGBA picture with the cache's texts, its image data `imageData`.
std::string eightSquare(const std::string& imageData) {
    return kPngSignature + pngHeader(8, 8) + kTexts + pngChunk("IDAT", imageData) + kEnd;
}

struct DamagedCase {
    const char* name;
    std::function<std::string()> bytes;
    // Whether the texts alone, read before the image data, are still read.
    bool textsRead;
};

class DamagedPicture : public testing::TestWithParam<DamagedCase> {};

// The same bytes are decoded twice. With pixels, the damage must refuse the whole picture, and the
// capacity check shows that the pixel memory is given back, not merely emptied. Without pixels,
// the texts may still be read if the damage lies after them.
TEST_P(DamagedPicture, IsRefusedWithNothingOfItKept) {
    const std::string bytes = GetParam().bytes();
    const PngFile picture = decodePng(bytes, 256, true);
    EXPECT_FALSE(picture.read);
    EXPECT_NE(picture.problem, "");
    EXPECT_EQ(picture.image.width, 0);
    EXPECT_EQ(picture.image.pixels.capacity(), 0u);
    EXPECT_TRUE(picture.texts.empty());
    const PngFile texts = decodePng(bytes, 256, false);
    EXPECT_EQ(texts.read, GetParam().textsRead) << texts.problem;
    if (texts.read) {
        EXPECT_EQ(pngText(texts, "Thumb::MTime"), "1700000000");
    }
}

// The first two cases are intact zlib streams of the wrong length: 5 rows give 165 bytes and 9
// rows give 297, where the header calls for 264.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPicture,
    testing::Values(
        DamagedCase{"ImageDataCutShort", [] { return eightSquare(zlibCompressed(rgbaRows(8, 5))); },
                    true},
        DamagedCase{"ImageDataPastTheLastRow",
                    [] { return eightSquare(zlibCompressed(rgbaRows(8, 9))); }, true},
        DamagedCase{"ImageDataChecksumWrong",
                    [] {
                        std::string bytes = eightSquare(zlibCompressed(rgbaRows(8, 8)));
                        // Just before the end chunk stands the image data chunk's checksum, so
                        // this flips one bit of its last byte and leaves the compressed data as it
                        // was.
                        bytes[bytes.size() - kEnd.size() - 1] ^= 1;
                        return bytes;
                    },
                    true},
        DamagedCase{"HeaderChecksumWrong",
                    [] {
                        std::string bytes = eightSquare(zlibCompressed(rgbaRows(8, 8)));
                        // Past the signature come 4 bytes of length, 4 of type and 13 of header
                        // data, so this is the first byte of the header's checksum.
                        bytes[kPngSignature.size() + 8 + 13] ^= 1;
                        return bytes;
                    },
                    false},
        DamagedCase{"TextClaimingSevenHundredMegabytes",
                    [] {
                        // The claimed length is 704,643,072 bytes while only ten follow. A reader
                        // must compare the claim with the bytes it has before it allocates.
                        return kPngSignature + pngHeader(8, 8) +
                               pngChunkClaiming(0x2A000000, "tEXt", "Thumb::URI") +
                               pngChunk("IDAT", zlibCompressed(rgbaRows(8, 8))) + kEnd;
                    },
                    false},
        DamagedCase{"NoEnd",
                    [] {
                        // The image data is complete here, so only the absent end chunk gives the
                        // cut away.
                        const std::string whole = eightSquare(zlibCompressed(rgbaRows(8, 8)));
                        return whole.substr(0, whole.size() - kEnd.size());
                    },
                    true},
        DamagedCase{"NoPng", [] { return std::string("GIF89a") + std::string(100, '\0'); }, false}),
    testing_support::CaseName());

TEST(PngReading, TheWholeOfTheTestsPictureReads) {
    // Gives the damaged cases their meaning: the same bytes without damage are accepted, so each
    // refusal there comes from the damage.
    const PngFile picture = decodePng(eightSquare(zlibCompressed(rgbaRows(8, 8))), 256, true);
    ASSERT_TRUE(picture.read) << picture.problem;
    EXPECT_EQ(picture.problem, "");
    ASSERT_EQ(picture.image.pixels.size(), 8u * 8u * 4u);
    // Pixel (5, 3): red from its column, green from its row.
    const std::size_t at = (3 * 8 + 5) * 4;
    EXPECT_EQ(picture.image.pixels[at], 5 * 16);
    EXPECT_EQ(picture.image.pixels[at + 1], 3 * 16);
    EXPECT_EQ(pngText(picture, "Thumb::URI"), "file:///m/a.stl");
}

struct SizeCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    int asked;
    std::string problem;  // empty when it reads
};

class PictureSize : public testing::TestWithParam<SizeCase> {};

// The image data holds one row whatever the header says: a reader that allocated from the
// header before checking it would take 14 GB for the first case.
TEST_P(PictureSize, IsCheckedOnTheHeaderAgainstWhatWasAskedFor) {
    const SizeCase& size = GetParam();
    const std::string bytes = kPngSignature + pngHeader(size.width, size.height) + kTexts +
                              pngChunk("IDAT", zlibCompressed(rgbaRows(size.width, 1))) + kEnd;
    // The header alone decides, so a refusal gives the same words whether or not pixels are
    // wanted, and an accepted width is reported even without them.
    for (const bool withPixels : {false, true}) {
        const PngFile picture = decodePng(bytes, size.asked, withPixels);
        if (size.problem.empty()) {
            EXPECT_TRUE(picture.read || withPixels) << picture.problem;
            EXPECT_EQ(picture.image.width, static_cast<int>(size.width));
            continue;
        }
        EXPECT_FALSE(picture.read);
        EXPECT_EQ(picture.problem, size.problem);
        EXPECT_EQ(picture.image.pixels.capacity(), 0u);
    }
}

// Either side alone can break the limit, and a side equal to it is accepted. Asking for 5000 does
// not raise the limit past 1024, so 1025 is refused with 1024 in the message.
INSTANTIATE_TEST_SUITE_P(Cases, PictureSize,
                         testing::Values(SizeCase{"SixtyThousandSquare", 60000, 60000, 256,
                                                  "60000 x 60000 pixels, more than 256 a side"},
                                         SizeCase{"OneColumnTooMany", 257, 1, 256,
                                                  "257 x 1 pixels, more than 256 a side"},
                                         SizeCase{"OneRowTooManyForTheNormalSize", 1, 129, 128,
                                                  "1 x 129 pixels, more than 128 a side"},
                                         SizeCase{"PastTheLargestAnyoneMayAsk", 1025, 1, 5000,
                                                  "1025 x 1 pixels, more than 1024 a side"},
                                         SizeCase{"ExactlyTheSizeAsked", 256, 1, 256, ""}),
                         testing_support::CaseName());

RgbaImage gradient(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    // At 16 x 16 the index runs from 0 to 255, so red differs in each pixel; green wraps past 255.
    for (int i = 0; i < width * height; ++i) {
        image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(i),
                                                 static_cast<std::uint8_t>(i * 3), 7, 200});
    }
    return image;
}

TEST(PngReading, EveryCutShortPrefixOfAThumbnailIsRefused) {
    const TemporaryFolder folder;
    const fs::path path = folder / "whole.png";
    ASSERT_TRUE(writePngFile(path.string(), gradient(16, 16),
                             {{"Thumb::URI", "file:///m/a.stl"}, {"Thumb::MTime", "1"}}));
    const std::string whole = testing_support::readFile(path);
    ASSERT_TRUE(decodePng(whole, 16, true).read);
    // Runs from no bytes at all to one byte short of the whole, so even a cut within the end
    // chunk's checksum must be refused.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const PngFile cut = decodePng(whole.substr(0, length), 16, true);
        EXPECT_FALSE(cut.read) << length << " of " << whole.size() << " bytes";
        EXPECT_NE(cut.problem, "") << length;
    }
}

TEST(PngReading, GreyAndPalettePicturesReadAsRgbaWithTheirTransparency) {
    // Two 16-bit grey pixels: the high byte of each is kept.
    const std::string grey =
        kPngSignature + pngHeader(2, 1, 16, 0) +
        pngChunk("IDAT", zlibCompressed(std::string("\0\x12\x34\xAB\xCD", 5))) + kEnd;
    // The five bytes are one filter byte and two big-endian samples: 0x1234 becomes 0x12 and
    // 0xABCD becomes 0xAB in all three colours, with full opacity.
    const PngFile greyRead = decodePng(grey, 128, true);
    ASSERT_TRUE(greyRead.read) << greyRead.problem;
    EXPECT_EQ(greyRead.image.pixels,
              (std::vector<std::uint8_t>{0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}));

    // Two palette entries, the first half transparent.
    const std::string palette = kPngSignature + pngHeader(2, 1, 8, 3) +
                                pngChunk("PLTE", std::string("\xff\0\0\0\0\xff", 6)) +
                                pngChunk("tRNS", "\x80") +
                                pngChunk("IDAT", zlibCompressed(std::string("\0\0\1", 3))) + kEnd;
    // The transparency chunk holds one value for two entries. Entries beyond its end are opaque,
    // so the second pixel gets 255.
    const PngFile paletteRead = decodePng(palette, 128, true);
    ASSERT_TRUE(paletteRead.read) << paletteRead.problem;
    EXPECT_EQ(paletteRead.image.pixels,
              (std::vector<std::uint8_t>{255, 0, 0, 0x80, 0, 0, 255, 255}));
}

TEST(PngReading, OnlyARegularFileOfAPicturesBytesIsRead) {
    const TemporaryFolder folder;
    // Opening a FIFO to read can block until a writer comes, so the file type has to be found out
    // without opening it.
    const WatchedFifo fifo(folder / "fifo.png");
    const PngFile fromFifo = readPngFile(fifo.path().string(), 256);
    EXPECT_FALSE(fromFifo.read);
    EXPECT_EQ(fromFifo.problem, "not a regular file");
    EXPECT_FALSE(fifo.opened());

    fs::create_directory(folder / "folder.png");
    EXPECT_EQ(readPngFile((folder / "folder.png").string(), 256).problem, "not a regular file");

    // No file is an ordinary answer, not a fault: an empty `problem` tells it from a file that was
    // refused.
    const PngFile absent = readPngFile((folder / "none.png").string(), 256);
    EXPECT_FALSE(absent.read);
    EXPECT_EQ(absent.problem, "");

    // A one-pixel record is never megabytes long, whatever its chunks say.
    const std::string record = eightSquare(zlibCompressed(rgbaRows(8, 8)));
    // The extra chunk is well formed, and its lower-case first letter marks it as one a reader may
    // skip. Its 3,145,728 bytes are therefore refused for the file's size, not for its structure.
    const fs::path padded =
        folder.write("padded.png", record.substr(0, record.size() - kEnd.size()) +
                                       pngChunk("zzZz", std::string(3 << 20, 'x')) + kEnd);
    EXPECT_EQ(readPngFile(padded.string(), 8).problem,
              "more bytes than a picture of 8 pixels a side takes");
    // The same record without the padding passes under the same limit of 8.
    EXPECT_TRUE(readPngFile(folder.write("whole.png", record).string(), 8).read);
}

}  // namespace
