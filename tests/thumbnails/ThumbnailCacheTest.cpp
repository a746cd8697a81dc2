#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/WatchedFifo.h"
#include "thumbnails/PngFiles.h"
#include "thumbnails/ThumbnailCache.h"

namespace fs = std::filesystem;

namespace {

using testing_support::CapturedStream;
using testing_support::EnvironmentValue;
using testing_support::TemporaryFolder;
using testing_support::WatchedFifo;

const std::string kThumbnailer = std::string(MESHKEEP_RUNTIME_DIR) + "/meshkeep-thumbnailer";
const std::string kTetrahedron =
    std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/tetrahedron_ascii.stl";

// Worked out with `printf %s URI | md5sum` from URIs escaped by hand.
struct NameCase {
    std::string name;
    std::string path;
    std::string uri;
    std::string fileName;
};

class CacheFileName : public testing::TestWithParam<NameCase> {};

TEST_P(CacheFileName, IsTheDigestOfTheEscapedUri) {
    EXPECT_EQ(fileUriOfPath(GetParam().path), GetParam().uri);
    EXPECT_EQ(thumbnailFileName(GetParam().uri), GetParam().fileName);
    EXPECT_EQ(pathOfFileUri(GetParam().uri), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, CacheFileName,
    testing::Values(
        NameCase{"PlainPath", "/home/jens/photos/me.png", "file:///home/jens/photos/me.png",
                 "c6ee772d9e49320e97ec29a7eb5b1697.png"},
        NameCase{"SpacesAndUmlauts",
                 "/home/ann/My Models/W\xC3\xBCrfel \xC3\x98"
                 "20.stl",
                 "file:///home/ann/My%20Models/W%C3%BCrfel%20%C3%9820.stl",
                 "455fcf531167177e8a21218e81528345.png"},
        NameCase{"BracketsBracesAndHash", "/srv/models/knob (copy) [v2] {final} #1 & more.stl",
                 "file:///srv/models/knob%20(copy)%20%5Bv2%5D%20%7Bfinal%7D%20%231%20&%20more.stl",
                 "c3c9904bff52ee3cbd1b103883b39782.png"},
        NameCase{"GreekChineseAndPercent",
                 "/tmp/\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC/"
                 "\xE6\xA8\xA1\xE5\x9E\x8B 100%.stl",
                 "file:///tmp/%CE%95%CE%BB%CE%BB%CE%B7%CE%BD%CE%B9%CE%BA%CE%AC/"
                 "%E6%A8%A1%E5%9E%8B%20100%25.stl",
                 "b13151e3fce41ace8d13734be306a9bd.png"},
        NameCase{"QuoteSemicolonAndQuestionMark", "/srv/Bob's vase; v2?.stl",
                 "file:///srv/Bob's%20vase%3B%20v2%3F.stl",
                 "e6f0f806999518fddf28cfc608a037d4.png"}),
    [](const testing::TestParamInfo<NameCase>& caseInfo) { return caseInfo.param.name; });

TEST(FileUri, OtherSchemesAndBrokenEscapesNameNoPath) {
    for (const std::string uri : {"http://example.org/a.stl", "file://server/share/a.stl",
                                  "file:///a%2", "file:///a%zz.stl", "/plain/path.stl"}) {
        EXPECT_EQ(pathOfFileUri(uri), "") << uri;
    }
    EXPECT_EQ(pathOfFileUri("file://localhost/srv/a%20b.stl"), "/srv/a b.stl");
}

RgbaImage checkerboard(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t on = (x + y) % 2 == 0 ? 255 : 0;
            image.pixels.insert(image.pixels.end(), {on, static_cast<std::uint8_t>(x * 40),
                                                     static_cast<std::uint8_t>(y * 50),
                                                     static_cast<std::uint8_t>(on / 2 + 1)});
        }
    }
    return image;
}

unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

void setModified(const fs::path& path, long long seconds) {
    const utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(PngFiles, PixelsAndTextChunksReadBackFromAPrivateFileWithNothingElseLeft) {
    const TemporaryFolder folder;
    const RgbaImage image = checkerboard(5, 3);
    const std::vector<PngText> texts = {{"Thumb::URI", "file:///a%20b.stl"},
                                        {"Thumb::MTime", "1700000000"},
                                        {"Software", "Meshkeep"}};
    const fs::path path = folder / "picture.png";
    ASSERT_TRUE(writePngFile(path.string(), image, texts));

    const PngFile read = readPngFile(path.string(), 5);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(read.image.width, 5);
    EXPECT_EQ(read.image.height, 3);
    EXPECT_EQ(read.image.pixels, image.pixels);
    for (const PngText& text : texts) {
        EXPECT_EQ(pngText(read, text.key), text.value) << text.key;
    }
    EXPECT_EQ(pngText(read, "Thumb::Size"), std::nullopt);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"picture.png"});
}

TEST(PngFiles, ANewPictureIsRenamedIntoPlaceNotWrittenIntoTheOldFile) {
    const TemporaryFolder folder;
    const fs::path path = folder / "picture.png";
    ASSERT_TRUE(writePngFile(path.string(), checkerboard(2, 2), {{"Thumb::MTime", "1"}}));
    // A reader holding the old file keeps seeing the whole old picture.
    fs::create_hard_link(path, folder / "reader.png");

    ASSERT_TRUE(writePngFile(path.string(), checkerboard(4, 4), {{"Thumb::MTime", "2"}}));
    EXPECT_EQ(pngText(readPngFile((folder / "reader.png").string(), 4), "Thumb::MTime"), "1");
    EXPECT_EQ(readPngFile((folder / "reader.png").string(), 4).image.width, 2);
    EXPECT_EQ(pngText(readPngFile(path.string(), 4), "Thumb::MTime"), "2");
    EXPECT_EQ(fs::hard_link_count(path), 1u);
}

TEST(PngFiles, NothingIsLeftWhenThePictureCannotBeWritten) {
    const TemporaryFolder folder;
    EXPECT_FALSE(
        writePngFile((folder / "missing" / "picture.png").string(), checkerboard(2, 2), {}));
    RgbaImage wrongSize = checkerboard(2, 2);
    wrongSize.pixels.pop_back();
    EXPECT_FALSE(writePngFile((folder / "picture.png").string(), wrongSize, {}));
    EXPECT_TRUE(folderEntries(folder.path()).empty());
    EXPECT_FALSE(readPngFile(folder.write("fake.png", "not a picture").string(), 4).read);
}

// A model file in a folder of its own, a cache folder beside it, and a stand-in thumbnailer
// that counts its runs and fails.
class ThumbnailCacheFiles : public testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(kTetrahedron, modelPath());
        setModified(modelPath(), 1700000000);
        folder_.write("runs", "");
        const fs::path script = folder_.write(
            "failing-thumbnailer", "#!/bin/sh\necho run >> '" + (folder_ / "runs").string() +
                                       "'\necho 'cannot draw' >&2\nexit 1\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    fs::path modelPath() const { return folder_.path() / "Würfel Ø20 copy.stl"; }
    std::string cacheFolder() const { return (folder_ / "cache" / "thumbnails").string(); }
    std::string failingThumbnailer() const { return (folder_ / "failing-thumbnailer").string(); }
    std::size_t runs() const {
        return testing_support::readFile(folder_ / "runs").size() / std::string("run\n").size();
    }
    std::string uri() const { return fileUriOfPath(fs::canonical(modelPath()).string()); }

    TemporaryFolder folder_;
};

TEST_F(ThumbnailCacheFiles, AMissingPictureIsMadeWithTheFilesTextsInAPrivateFolder) {
    const ThumbnailCache cache(cacheFolder(), kThumbnailer);
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Missing);

    const ThumbnailLookup made = cache.ensure(modelPath().string(), ThumbnailSize::Large);
    ASSERT_EQ(made.state, ThumbnailState::Current);
    EXPECT_EQ(made.picture, cacheFolder() + "/large/" + thumbnailFileName(uri()));
    const PngFile picture = readPngFile(made.picture, 256);
    ASSERT_TRUE(picture.read);
    EXPECT_EQ(picture.image.width, 256);
    EXPECT_EQ(picture.image.height, 256);
    EXPECT_EQ(pngText(picture, "Thumb::URI"), uri());
    EXPECT_EQ(pngText(picture, "Thumb::MTime"), "1700000000");
    EXPECT_EQ(pngText(picture, "Thumb::Size"), std::to_string(fs::file_size(modelPath())));
    ASSERT_TRUE(pngText(picture, "Software").has_value());
    EXPECT_EQ(pngText(picture, "Software")->rfind("Meshkeep", 0), 0u);
    EXPECT_EQ(modeOf(made.picture), 0600u);
    for (const std::string made_folder :
         {"/cache", "/cache/thumbnails", "/cache/thumbnails/large"}) {
        EXPECT_EQ(modeOf(folder_.path().string() + made_folder), 0700u) << made_folder;
    }
    EXPECT_EQ(folderEntries(cacheFolder() + "/large").size(), 1u);
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Current);
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Missing);
}

TEST_F(ThumbnailCacheFiles, APictureOfAnOlderFileTimeIsMadeAgain) {
    const ThumbnailCache cache(cacheFolder(), kThumbnailer);
    ASSERT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Current);
    setModified(modelPath(), 1700000500);
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Missing);

    const ThumbnailLookup remade = cache.ensure(modelPath().string(), ThumbnailSize::Normal);
    ASSERT_EQ(remade.state, ThumbnailState::Current);
    const PngFile picture = readPngFile(remade.picture, 128);
    EXPECT_EQ(pngText(picture, "Thumb::MTime"), "1700000500");
    EXPECT_EQ(picture.image.width, 128);
}

TEST_F(ThumbnailCacheFiles, ACurrentPictureIsUsedWhoeverMadeIt) {
    const ThumbnailCache cache(cacheFolder(), failingThumbnailer());
    const std::string picturePath = cache.picturePath(uri(), ThumbnailSize::Normal);
    fs::create_directories(fs::path(picturePath).parent_path());
    ASSERT_TRUE(writePngFile(picturePath, checkerboard(3, 3),
                             {{"Thumb::URI", uri()},
                              {"Thumb::MTime", "1700000000"},
                              {"Software", "another desktop program"}}));

    const ThumbnailLookup found = cache.ensure(modelPath().string(), ThumbnailSize::Normal);
    EXPECT_EQ(found.state, ThumbnailState::Current);
    EXPECT_EQ(found.picture, picturePath);
    EXPECT_EQ(runs(), 0u);
    EXPECT_EQ(pngText(readPngFile(picturePath, 128), "Software"), "another desktop program");
}

TEST_F(ThumbnailCacheFiles, AFailureIsRecordedAndNotTriedAgainUntilTheFileChanges) {
    const ThumbnailCache cache(cacheFolder(), failingThumbnailer());
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Failed);
    EXPECT_EQ(runs(), 1u);
    const std::string record = cache.failurePath(uri());
    EXPECT_EQ(fs::path(record).parent_path().filename().string().rfind("meshkeep-", 0), 0u);
    const PngFile failure = readPngFile(record, 1);
    ASSERT_TRUE(failure.read);
    EXPECT_EQ(pngText(failure, "Thumb::URI"), uri());
    EXPECT_EQ(pngText(failure, "Thumb::MTime"), "1700000000");
    EXPECT_FALSE(fs::exists(cache.picturePath(uri(), ThumbnailSize::Large)));

    for (const ThumbnailSize size : {ThumbnailSize::Large, ThumbnailSize::Normal}) {
        EXPECT_EQ(cache.ensure(modelPath().string(), size).state, ThumbnailState::Failed);
    }
    EXPECT_EQ(runs(), 1u);

    setModified(modelPath(), 1700000060);
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Missing);
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Failed);
    EXPECT_EQ(runs(), 2u);
}

TEST_F(ThumbnailCacheFiles, AFileTheRealThumbnailerCannotReadIsRecordedAsFailed) {
    fs::copy_file(std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/not_a_model.stl", modelPath(),
                  fs::copy_options::overwrite_existing);
    const ThumbnailCache cache(cacheFolder(), kThumbnailer);
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Failed);
    EXPECT_TRUE(fs::exists(cache.failurePath(uri())));
    EXPECT_FALSE(fs::exists(cache.picturePath(uri(), ThumbnailSize::Normal)));
}

TEST_F(ThumbnailCacheFiles, AThumbnailerThatIsNotThereRecordsNoFailure) {
    const ThumbnailCache cache(cacheFolder(), (folder_ / "no-such-program").string());
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Missing);
    EXPECT_FALSE(fs::exists(cache.failurePath(uri())));
}

TEST_F(ThumbnailCacheFiles, AFileThatIsNotThereHasNoThumbnail) {
    const ThumbnailCache cache(cacheFolder(), failingThumbnailer());
    EXPECT_EQ(cache.ensure((folder_ / "gone.stl").string(), ThumbnailSize::Normal).state,
              ThumbnailState::Unavailable);
    EXPECT_EQ(runs(), 0u);
}

TEST_F(ThumbnailCacheFiles, AFifoWhereAPictureOrTheFailureRecordBelongsIsToldAndMadeAgain) {
    const ThumbnailCache cache(cacheFolder(), kThumbnailer);
    const std::string large = cache.picturePath(uri(), ThumbnailSize::Large);
    const std::string normal = cache.picturePath(uri(), ThumbnailSize::Normal);
    const std::string record = cache.failurePath(uri());
    std::vector<std::unique_ptr<WatchedFifo>> fifos;
    for (const std::string& path : {large, normal, record}) {
        fs::create_directories(fs::path(path).parent_path());
        fifos.push_back(std::make_unique<WatchedFifo>(path));
    }
    {
        const CapturedStream errors(std::cerr);
        EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Large).state,
                  ThumbnailState::Missing);
        EXPECT_EQ(errors.lines(),
                  (std::vector<std::string>{
                      "Thumbnail cache: ignoring " + large + ": not a regular file",
                      "Thumbnail cache: ignoring " + record + ": not a regular file"}));
    }
    const CapturedStream errors(std::cerr);
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Current);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(large)));
    EXPECT_TRUE(cache.readPicture(uri(), ThumbnailSize::Large).read);

    // A failure is recorded over the FIFO in the record's place.
    const ThumbnailCache failing(cacheFolder(), failingThumbnailer());
    EXPECT_EQ(failing.ensure(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Failed);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(record)));
    EXPECT_EQ(runs(), 1u);
    for (const auto& fifo : fifos) {
        EXPECT_FALSE(fifo->opened()) << fifo->path();
    }
}

TEST_F(ThumbnailCacheFiles, APictureLargerThanItsSizeOrDamagedIsNotUsedAndIsMadeAgain) {
    const ThumbnailCache cache(cacheFolder(), kThumbnailer);
    const std::vector<PngText> texts = {{"Thumb::URI", uri()}, {"Thumb::MTime", "1700000000"}};
    const std::string large = cache.picturePath(uri(), ThumbnailSize::Large);
    const std::string normal = cache.picturePath(uri(), ThumbnailSize::Normal);
    for (const std::string& path : {large, normal}) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(writePngFile(path, checkerboard(129, 129), texts));
    }
    {
        const CapturedStream errors(std::cerr);
        // 129 pixels fit the large size, not the normal one.
        EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Large).state,
                  ThumbnailState::Current);
        EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Normal).state,
                  ThumbnailState::Missing);
        EXPECT_EQ(errors.lines(),
                  (std::vector<std::string>{"Thumbnail cache: ignoring " + normal +
                                            ": 129 x 129 pixels, more than 128 a side"}));
    }
    {
        const CapturedStream errors(std::cerr);
        ASSERT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Normal).state,
                  ThumbnailState::Current);
    }
    EXPECT_EQ(cache.readPicture(uri(), ThumbnailSize::Normal).image.width, 128);

    // Cut short in its pixels, a picture still has the texts that make it current: only reading
    // it finds it damaged.
    const std::string whole = testing_support::readFile(large);
    folder_.write(fs::relative(large, folder_.path()).string(), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Current);
    const CapturedStream errors(std::cerr);
    const PngFile damaged = cache.readPicture(uri(), ThumbnailSize::Large);
    EXPECT_FALSE(damaged.read);
    ASSERT_EQ(errors.lines().size(), 1u);
    EXPECT_EQ(errors.lines()[0].rfind("Thumbnail cache: ignoring " + large + ": a damaged PNG", 0),
              0u)
        << errors.text();
}

TEST(ThumbnailCacheFolder, FollowsTheCacheHomeOfTheDesktop) {
    const EnvironmentValue home("HOME", "/home/tester");
    {
        const EnvironmentValue cacheHome("XDG_CACHE_HOME", "/srv/cache");
        EXPECT_EQ(thumbnailCacheFolder(), "/srv/cache/thumbnails");
    }
    const EnvironmentValue relativeCacheHome("XDG_CACHE_HOME", "relative/ignored");
    EXPECT_EQ(thumbnailCacheFolder(), "/home/tester/.cache/thumbnails");
}

}  // namespace
