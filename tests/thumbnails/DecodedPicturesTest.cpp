#include <gtest/gtest.h>

#include <string>

#include "thumbnails/DecodedPictures.h"

namespace {

RgbaImage filled(int side, std::uint8_t red, std::uint8_t alpha = 255) {
    RgbaImage image;
    image.width = side;
    image.height = side;
    for (int i = 0; i < side * side; ++i) {
        image.pixels.insert(image.pixels.end(), {red, 0, 0, alpha});
    }
    return image;
}

TEST(DecodedPictures, StaysWithinItsBoundAndKeepsTheMostRecentlyUsed) {
    // Room for three 32-pixel pictures (4 kB each) and their bookkeeping, not four.
    const std::size_t pictureBytes = 32 * 32 * 4;
    DecodedPictures pictures(3 * pictureBytes + 3 * 200);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(pictures.keep("p" + std::to_string(i), filled(32, std::uint8_t(i))), nullptr);
    }
    EXPECT_EQ(pictures.count(), 3u);
    // p0 is used again, so p1 is now the least recent and goes for p3.
    ASSERT_NE(pictures.find("p0"), nullptr);
    ASSERT_NE(pictures.keep("p3", filled(32, 3)), nullptr);
    EXPECT_EQ(pictures.count(), 3u);
    EXPECT_LE(pictures.bytes(), pictures.byteLimit());
    EXPECT_EQ(pictures.find("p1"), nullptr);
    for (const char* kept : {"p0", "p2", "p3"}) {
        const RgbaImage* picture = pictures.find(kept);
        ASSERT_NE(picture, nullptr) << kept;
        EXPECT_EQ(picture->pixels[0], kept[1] - '0') << kept;
    }
    // Many more than fit: the bound holds all along, and the last ones are those kept.
    for (int i = 4; i < 200; ++i) {
        pictures.keep("p" + std::to_string(i), filled(32, std::uint8_t(i)));
        ASSERT_LE(pictures.bytes(), pictures.byteLimit()) << i;
    }
    EXPECT_NE(pictures.find("p199"), nullptr);
    EXPECT_NE(pictures.find("p197"), nullptr);
    EXPECT_EQ(pictures.find("p196"), nullptr);
}

TEST(DecodedPictures, APictureKeptAgainReplacesTheOldAndOneBiggerThanTheBoundIsNotKept) {
    DecodedPictures pictures(64 * 64 * 4);
    pictures.keep("a", filled(16, 1));
    const std::size_t oneSmall = pictures.bytes();
    pictures.keep("a", filled(16, 2));
    EXPECT_EQ(pictures.bytes(), oneSmall);
    EXPECT_EQ(pictures.count(), 1u);
    EXPECT_EQ(pictures.find("a")->pixels[0], 2);
    EXPECT_EQ(pictures.keep("huge", filled(64, 3)), nullptr);
    EXPECT_EQ(pictures.find("huge"), nullptr);
    EXPECT_NE(pictures.find("a"), nullptr);
    pictures.forget("a");
    EXPECT_EQ(pictures.bytes(), 0u);
}

TEST(ScaledPicture, AveragesTheCoveredPixelsWeightedByTheirOpacity) {
    // A 4x4 picture: left half opaque red 200, right half transparent, except one opaque
    // pixel of red 100 in the top right quarter.
    RgbaImage image = filled(4, 0, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 2; ++x) {
            std::uint8_t* pixel = &image.pixels[(y * 4 + x) * 4];
            pixel[0] = 200;
            pixel[3] = 255;
        }
    }
    image.pixels[(0 * 4 + 3) * 4 + 0] = 100;
    image.pixels[(0 * 4 + 3) * 4 + 3] = 255;
    const RgbaImage scaled = scaledPicture(image, 2);
    ASSERT_EQ(scaled.width, 2);
    ASSERT_EQ(scaled.pixels.size(), 16u);
    // Left: all opaque 200.
    EXPECT_EQ(scaled.pixels[0], 200);
    EXPECT_EQ(scaled.pixels[3], 255);
    // Top right: one opaque pixel of four: its colour, a quarter opaque.
    EXPECT_EQ(scaled.pixels[4], 100);
    EXPECT_EQ(scaled.pixels[7], 255 / 4);
    // Bottom right: nothing at all.
    EXPECT_EQ(scaled.pixels[12 + 3], 0);
    EXPECT_EQ(scaledPicture(image, 0).width, 0);
}

}  // namespace
