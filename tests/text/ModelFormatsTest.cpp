/*
 * Checks how a path or a bare extension is matched to a model format. One table of paths drives
 * three functions, so that they cannot disagree on any path in it. The extension test covers the
 * stricter lookup, where text before the dot spoils the match.
 */
#include "text/ModelFormats.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

struct PathCase {
    std::string_view path;
    std::optional<ModelFormat> format;
};

TEST(ModelFormats, APathIsKnownByItsLastFourBytesInAnyLetterCase) {
    const PathCase cases[] = {
        {"/models/part.stl", ModelFormat::Stl},
        {"/models/PART.STL", ModelFormat::Stl},
        {"/models/Bracket.Obj", ModelFormat::Obj},
        {"/models/plate.3MF", ModelFormat::ThreeMf},
        {"/models/scan.pLy", ModelFormat::Ply},
        {"/models/Über teil.stl", ModelFormat::Stl},
        {".stl", ModelFormat::Stl},
        {"/models/part.stl.bak", std::nullopt},
        {"/models/part.stlx", std::nullopt},
        {"/models/part_stl", std::nullopt},
        {"/models/part.st", std::nullopt},
        {"/models/part.step", std::nullopt},
        {"/models/archive.zip", std::nullopt},
        {"stl", std::nullopt},
        {"", std::nullopt},
    };
    for (const PathCase& check : cases) {
        SCOPED_TRACE(check.path);
        EXPECT_EQ(modelFormatOf(check.path), check.format);
        EXPECT_EQ(isModelPath(check.path), check.format.has_value());
        // An empty optional is unequal to ThreeMf, so a path without a format expects false here
        // and needs no column of its own.
        EXPECT_EQ(isThreeMfPath(check.path), check.format == ModelFormat::ThreeMf);
    }
}

TEST(ModelFormats, AnExtensionNamesAFormatOnlyWhenItIsTheWholeExtension) {
    EXPECT_EQ(modelFormatOfExtension(".STL"), ModelFormat::Stl);
    EXPECT_EQ(modelFormatOfExtension(".3mf"), ModelFormat::ThreeMf);
    // std::filesystem gives a dot file such as ".stl" no extension at all.
    EXPECT_EQ(modelFormatOfExtension(""), std::nullopt);
    // Its last four bytes would do for a path, but here the whole text has to be the extension.
    EXPECT_EQ(modelFormatOfExtension("x.stl"), std::nullopt);
    EXPECT_EQ(modelFormatOfExtension(".stlx"), std::nullopt);
}

}  // namespace
