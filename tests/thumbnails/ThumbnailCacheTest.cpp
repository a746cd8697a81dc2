/*
 * Checks how a model file's path leads to its cached thumbnail and when that thumbnail may be
 * used. The path becomes an escaped file URI, the URI's MD5 digest names the picture, and texts
 * inside the picture tell whether it still belongs to the file. lookup only reports a state, while
 * ensure also runs the thumbnailer and leaves a picture or a failure record. The cache tests share
 * a fixture with a model of fixed modification time and a failing thumbnailer whose runs are
 * counted, so a test can show that no drawing was tried.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <memory>
#include <optional>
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

// Both folders are macros that the build must define as string literals. The thumbnailer is the
// real program, so tests that use it need it built.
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

// Checks the chain in both directions: path to URI, URI to file name, and URI back to the path.
// One character escaped differently would change the whole digest, and pictures shared with other
// desktop programs would no longer be found.
TEST_P(CacheFileName, IsTheDigestOfTheEscapedUri) {
    EXPECT_EQ(fileUriOfPath(GetParam().path), GetParam().uri);
    EXPECT_EQ(thumbnailFileName(GetParam().uri), GetParam().fileName);
    EXPECT_EQ(pathOfFileUri(GetParam().uri), GetParam().path);
}

// Parentheses, the ampersand and the apostrophe stay as they are, while brackets, braces, #, ;, ?
// and % are escaped. In the umlaut case the literal is split after \x98 because a hex escape takes
// in all hex digits that follow and would swallow the "20".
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

struct UriCase {
    std::string name;
    std::string uri;
    // Empty: no path.
    std::string path;
};

class FileUri : public testing::TestWithParam<UriCase> {};

// An empty path stands for a refusal, so a URI that names no local file and one that is malformed
// look alike to the caller.
TEST_P(FileUri, NamesTheLocalPathItSpellsOrNone) {
    EXPECT_EQ(pathOfFileUri(GetParam().uri), GetParam().path) << GetParam().uri;
}

// Localhost and the one-slash form count as local; another host does not. An escaped NUL would end
// the path early for C functions, so good.stl%00.png could pass by one extension and open another
// file. An escaped slash would put a separator inside what the URI spells as one name.
INSTANTIATE_TEST_SUITE_P(
    Forms, FileUri,
    testing::Values(UriCase{"ThreeSlashes", "file:///srv/a%20b.stl", "/srv/a b.stl"},
                    UriCase{"Localhost", "file://localhost/srv/a%20b.stl", "/srv/a b.stl"},
                    UriCase{"OneSlash", "file:/srv/a%20b.stl", "/srv/a b.stl"},
                    UriCase{"LowerCaseEscapes", "file:///srv/%c3%bc.stl", "/srv/\xC3\xBC.stl"},
                    UriCase{"OtherScheme", "http://example.org/a.stl", ""},
                    UriCase{"OtherHost", "file://server/share/a.stl", ""},
                    UriCase{"NoSlashAfterTheScheme", "file:a.stl", ""},
                    UriCase{"EscapeCutShort", "file:///a%2", ""},
                    UriCase{"EscapeNotHex", "file:///a%zz.stl", ""},
                    UriCase{"EscapedNulBeforeAnotherExtension", "file:///srv/good.stl%00.png", ""},
                    UriCase{"EscapedSlash", "file:///srv%2Fgood.stl", ""},
                    UriCase{"EscapedSlashInLowerCase", "file:///srv/a%2fb.stl", ""},
                    UriCase{"PlainPath", "/plain/path.stl", ""}),
    testing_support::CaseName());

// Schemes other than file count too, including one with plus, dot and hyphen. This only sorts URIs
// from paths; pathOfFileUri decides whether there is a local file.
TEST(FileUri, IsToldFromAPathByItsScheme) {
    for (const std::string uri :
         {"file:///a.stl", "file:/a.stl", "sftp://host/a.stl", "smb+x.y-z://h/a"}) {
        EXPECT_TRUE(looksLikeUri(uri)) << uri;
    }
    // A slash before the first colon makes it a path, as in /srv/a:b/c.stl, and putting ./ in
    // front does so for a file whose name looks like a URI. A scheme cannot start with a digit.
    for (const std::string path :
         {"/srv/a:b/c.stl", "a.stl", "./file:/a.stl", "c:", "1ab:/x", ""}) {
        EXPECT_FALSE(looksLikeUri(path)) << path;
    }
}

struct SecondsCase {
    std::string name;
    std::string text;
    // Empty when the text is no valid time, which keeps that apart from the valid time 0.
    std::optional<long long> seconds;
};

class ThumbnailMTime : public testing::TestWithParam<SecondsCase> {};

TEST_P(ThumbnailMTime, IsReadAsWholeSeconds) {
    EXPECT_EQ(thumbnailSeconds(GetParam().text), GetParam().seconds) << GetParam().text;
}

// The fraction is cut off, not rounded: .999999 still gives 1700000000. It must have digits on
// both sides of the point, and nothing may follow it. The twenty nines exceed a 64-bit number and
// must be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Texts, ThumbnailMTime,
    testing::Values(SecondsCase{"WholeSeconds", "1700000000", 1700000000},
                    SecondsCase{"WithAFraction", "1700000000.123", 1700000000},
                    SecondsCase{"FractionNearTheNextSecond", "1700000000.999999", 1700000000},
                    SecondsCase{"Zero", "0", 0}, SecondsCase{"Empty", "", std::nullopt},
                    SecondsCase{"PointWithoutFraction", "1700000000.", std::nullopt},
                    SecondsCase{"FractionAlone", ".5", std::nullopt},
                    SecondsCase{"Negative", "-1", std::nullopt},
                    SecondsCase{"Exponent", "1.7e9", std::nullopt},
                    SecondsCase{"TrailingText", "1700000000 s", std::nullopt},
                    SecondsCase{"TooLongForAnyTime", "99999999999999999999", std::nullopt}),
    testing_support::CaseName());

// The digest is taken over the path as the user reaches it, so a model seen through a linked
// folder has a different thumbnail from the same model seen directly. Resolving the link would
// look for the picture under another name.
TEST(ThumbnailSourcePath, KeepsSymlinkedFoldersAndTakesOutDotsByName) {
    const TemporaryFolder folder;
    fs::create_directories(folder / "real" / "sub");
    fs::copy_file(kTetrahedron, folder / "real" / "sub" / "m.stl");
    fs::create_directory_symlink(folder / "real", folder / "linked");
    const fs::path throughLink = folder / "linked" / "sub" / "m.stl";

    const ThumbnailSource source = thumbnailSourceOf(throughLink.string());
    ASSERT_TRUE(source.found);
    EXPECT_EQ(source.path, throughLink.string());
    EXPECT_EQ(source.uri, fileUriOfPath(throughLink.string()));
    EXPECT_NE(source.uri, fileUriOfPath((folder / "real" / "sub" / "m.stl").string()));
    // ".." is taken out by name, as a file manager does, not by following the link.
    EXPECT_EQ(
        thumbnailSourceOf((folder / "linked" / "sub" / ".." / "sub" / "." / "m.stl").string()).path,
        throughLink.string());

    const fs::path before = fs::current_path();
    fs::current_path(folder.path());
    // Read back, not taken from folder.path(), because the system may report the working folder
    // with links resolved.
    const fs::path workingFolder = fs::current_path();
    const ThumbnailSource relative = thumbnailSourceOf("linked/./sub/m.stl");
    // The working folder belongs to the whole process, so it is put back as soon as the relative
    // path has been resolved.
    fs::current_path(before);
    EXPECT_EQ(relative.path, (workingFolder / "linked" / "sub" / "m.stl").string());
}

// Alpha alternates between 128 and 1 and is never 0 or 255. Colours under such low alpha survive a
// round trip only if they are stored without being multiplied by it. The x and y factors wrap past
// 255 in larger pictures, which does no harm to a comparison of equal pictures.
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

// The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
// fails the test but does not stop it, and the zeroed status then gives 0.
unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets access and modification time to whole seconds. A failed assertion here leaves only this
// helper, so the calling test goes on.
void setModified(const fs::path& path, long long seconds) {
    const utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// The order is whatever the file system gives, so callers compare at most one name or just the
// count. Hidden files are listed too, which lets a leftover temporary file show up.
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

    // The limit of 5 is exactly the longer side, so the picture only just fits.
    const PngFile read = readPngFile(path.string(), 5);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(read.image.width, 5);
    EXPECT_EQ(read.image.height, 3);
    EXPECT_EQ(read.image.pixels, image.pixels);
    for (const PngText& text : texts) {
        EXPECT_EQ(pngText(read, text.key), text.value) << text.key;
    }
    // A key that was not written gives no value, not an empty one.
    EXPECT_EQ(pngText(read, "Thumb::Size"), std::nullopt);
    // The file must be readable by its owner alone, and the folder must hold no temporary file
    // beside it.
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
    // Both names first share one file. Writing into it would change what reader.png shows, while a
    // rename moves only the name picture.png to a new file. That also leaves the new file with a
    // single link.
    EXPECT_EQ(pngText(readPngFile((folder / "reader.png").string(), 4), "Thumb::MTime"), "1");
    EXPECT_EQ(readPngFile((folder / "reader.png").string(), 4).image.width, 2);
    EXPECT_EQ(pngText(readPngFile(path.string(), 4), "Thumb::MTime"), "2");
    EXPECT_EQ(fs::hard_link_count(path), 1u);
}

TEST(PngFiles, NothingIsLeftWhenThePictureCannotBeWritten) {
    const TemporaryFolder folder;
    // The writer does not create folders. Callers that place a picture by hand therefore make the
    // parent folder first, as the tests below do.
    EXPECT_FALSE(
        writePngFile((folder / "missing" / "picture.png").string(), checkerboard(2, 2), {}));
    RgbaImage wrongSize = checkerboard(2, 2);
    // A 2 x 2 picture needs 16 bytes; with 15 it must be refused before the pixels are read past
    // their end.
    wrongSize.pixels.pop_back();
    EXPECT_FALSE(writePngFile((folder / "picture.png").string(), wrongSize, {}));
    // Has to come before the next line, which puts a file into the folder itself.
    EXPECT_TRUE(folderEntries(folder.path()).empty());
    EXPECT_FALSE(readPngFile(folder.write("fake.png", "not a picture").string(), 4).read);
}

// A model file in a folder of its own, a cache folder beside it, and a stand-in thumbnailer
// that counts its runs and fails.
class ThumbnailCacheFiles : public testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(kTetrahedron, modelPath());
        // Comes after the copy, which would otherwise leave the current time. Tests write
        // 1700000000 into pictures that are to count as current.
        setModified(modelPath(), 1700000000);
        // Created empty so that runs() can read it before the thumbnailer has run at all.
        folder_.write("runs", "");
        const fs::path script = folder_.write(
            "failing-thumbnailer", "#!/bin/sh\necho run >> '" + (folder_ / "runs").string() +
                                       "'\necho 'cannot draw' >&2\nexit 1\n");
        // A script just written has no execute permission, and the cache could not start it.
        fs::permissions(script, fs::perms::owner_all);
    }
    // The umlauts and spaces make the tests that use this model depend on correct escaping, not
    // only the tests of the escaping itself.
    fs::path modelPath() const { return folder_.path() / "Würfel Ø20 copy.stl"; }
    // Nothing creates these two levels in advance, so the cache has to make them and give them
    // their permissions.
    std::string cacheFolder() const { return (folder_ / "cache" / "thumbnails").string(); }
    std::string failingThumbnailer() const { return (folder_ / "failing-thumbnailer").string(); }
    // Each run appends the four bytes "run\n", so a file of 8 bytes means 2 runs.
    std::size_t runs() const {
        return testing_support::readFile(folder_ / "runs").size() / std::string("run\n").size();
    }
    // canonical throws if the file does not exist, so this can be called only once SetUp has
    // copied the model.
    std::string uri() const { return fileUriOfPath(fs::canonical(modelPath()).string()); }

    TemporaryFolder folder_;
};

// Shows the split between the two calls: lookup finds nothing and draws nothing, ensure draws, and
// a second lookup then finds the picture. Only the size asked for is made, so the normal size is
// still missing at the end.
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
    // rfind with position 0 tests for a prefix, so a version may follow the name.
    EXPECT_EQ(pngText(picture, "Software")->rfind("Meshkeep", 0), 0u);
    EXPECT_EQ(modeOf(made.picture), 0600u);
    // Every level the cache had to create is private, not only the innermost, since the pictures
    // and their names tell which files the user has.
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

// The file name comes from the URI alone, so the outdated picture lies exactly where the new one
// goes. lookup reports it as Missing, not as a state of its own, and ensure replaces it.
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

// The URI and time match, but the picture names Meshkeep as its maker and lacks the
// X-Meshkeep-Look text. That is enough to reject it, while pictures by other programs are not held
// to that text.
TEST_F(ThumbnailCacheFiles, APictureMeshkeepDrewBeforeItsPicturesShowedTheStartViewIsMadeAgain) {
    const ThumbnailCache cache(cacheFolder(), kThumbnailer);
    const std::string picturePath = cache.picturePath(uri(), ThumbnailSize::Normal);
    fs::create_directories(fs::path(picturePath).parent_path());
    ASSERT_TRUE(writePngFile(
        picturePath, checkerboard(3, 3),
        {{"Thumb::URI", uri()}, {"Thumb::MTime", "1700000000"}, {"Software", "Meshkeep 1.0"}}));
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Missing);

    const ThumbnailLookup remade = cache.ensure(modelPath().string(), ThumbnailSize::Normal);
    ASSERT_EQ(remade.state, ThumbnailState::Current);
    const PngFile picture = readPngFile(remade.picture, 128);
    // The picture put there was 3 pixels wide, so 128 proves that it was drawn anew. The look text
    // now keeps it from being redrawn on each visit.
    EXPECT_EQ(picture.image.width, 128);
    EXPECT_EQ(pngText(picture, "X-Meshkeep-Look"), "plate");
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Current);
}

// With the failing thumbnailer, any attempt to draw would show up as a run and a Failed state.
// Neither may happen, and the other program's text must still be in the file afterwards.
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

TEST_F(ThumbnailCacheFiles, APictureWhoseTimeHasAFractionOfTheSameSecondIsCurrent) {
    const ThumbnailCache cache(cacheFolder(), failingThumbnailer());
    const std::string picturePath = cache.picturePath(uri(), ThumbnailSize::Normal);
    fs::create_directories(fs::path(picturePath).parent_path());
    // As tumbler writes it.
    ASSERT_TRUE(writePngFile(picturePath, checkerboard(3, 3),
                             {{"Thumb::URI", uri()}, {"Thumb::MTime", "1700000000.953398"}}));
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Current);
    EXPECT_EQ(runs(), 0u);

    // One second later the picture is outdated. Had .953398 been rounded up, it would have matched
    // this time instead of the one before.
    setModified(modelPath(), 1700000001);
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Missing);
}

TEST_F(ThumbnailCacheFiles, AnObjDrawnWithoutItsMaterialLibraryIsMarkedAndMadeAgainOnceItIsThere) {
    // The OBJ alone, as a sandbox that shows a thumbnailer only the model: its .mtl and the
    // texture it names are not there.
    const fs::path model = folder_ / "painted" / "cube.obj";
    fs::create_directories(model.parent_path());
    fs::copy_file(std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/green/cube.obj", model);
    const ThumbnailCache cache(cacheFolder(), kThumbnailer);
    const ThumbnailLookup drawn = cache.ensure(model.string(), ThumbnailSize::Normal);
    ASSERT_EQ(drawn.state, ThumbnailState::Current);
    // The last argument leaves the pixels out: the texts are enough to judge whether a picture is
    // current.
    const PngFile marked =
        readPngFile(drawn.picture, thumbnailPixels(ThumbnailSize::Normal), false);
    // The text holds the URIs of the files that could not be read, so the check looks for the
    // library's URI within it and does not expect it to be the only one.
    const std::optional<std::string> missing = pngText(marked, "X-Meshkeep-Incomplete");
    ASSERT_TRUE(missing.has_value());
    EXPECT_NE(missing->find(fileUriOfPath((model.parent_path() / "cube.mtl").string())),
              std::string::npos)
        << *missing;
    // Nothing more is to be had while the companions are missing: the picture serves.
    EXPECT_EQ(cache.lookup(model.string(), ThumbnailSize::Normal).state, ThumbnailState::Current);

    // Where the companions can be read (outside the sandbox), it is not current.
    fs::copy(std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/green", model.parent_path(),
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    // The copy skipped the OBJ that was already there, so its modification time is unchanged. Only
    // the arrival of the companions can make the picture outdated.
    const ThumbnailSource source = thumbnailSourceOf(model.string());
    EXPECT_FALSE(pictureIsCurrent(marked, source));
    EXPECT_EQ(cache.lookupSource(source, ThumbnailSize::Normal).state, ThumbnailState::Missing);
    const ThumbnailLookup remade = cache.ensure(model.string(), ThumbnailSize::Normal);
    ASSERT_EQ(remade.state, ThumbnailState::Current);
    const PngFile whole = readPngFile(remade.picture, thumbnailPixels(ThumbnailSize::Normal));
    EXPECT_FALSE(pngText(whole, "X-Meshkeep-Incomplete").has_value());
    // Painted with the texture now: green is the strongest channel of the lit model.
    std::size_t opaque = 0;
    std::size_t green = 0;
    // Steps over four bytes a pixel and counts only fully opaque ones, since the model's soft
    // edges say little about its paint. Of 1000 opaque pixels, more than 900 must have green above
    // both red and blue.
    for (std::size_t i = 0; i < whole.image.pixels.size(); i += 4) {
        if (whole.image.pixels[i + 3] == 255) {
            ++opaque;
            green += whole.image.pixels[i + 1] > whole.image.pixels[i] &&
                     whole.image.pixels[i + 1] > whole.image.pixels[i + 2];
        }
    }
    ASSERT_GT(opaque, 0u);
    EXPECT_GT(green, opaque * 9 / 10);
}

// Two companions are marked and neither exists, so the picture serves. When one of them appears it
// is outdated at once, although gone.mtl is still absent. The texture's content is no real image,
// which shows that its presence is what counts.
TEST_F(ThumbnailCacheFiles, APictureMarkedWithATextureThatIsThereNowIsNotCurrent) {
    const ThumbnailCache cache(cacheFolder(), failingThumbnailer());
    const std::string picturePath = cache.picturePath(uri(), ThumbnailSize::Normal);
    fs::create_directories(fs::path(picturePath).parent_path());
    const fs::path texture = folder_ / "paint.png";
    ASSERT_TRUE(writePngFile(picturePath, checkerboard(3, 3),
                             thumbnailTexts(thumbnailSourceOf(modelPath().string()),
                                            {texture.string(), (folder_ / "gone.mtl").string()})));
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Current);
    folder_.write("paint.png", "an image");
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Missing);
}

// The factory's texts carry no mark for absent companions, so an OBJ picture from it may have been
// drawn without its materials and cannot be relied on. An STL has no companion files, so there the
// same texts are enough. The upper-case extension must be recognised as well.
TEST_F(ThumbnailCacheFiles, APictureGnomesSandboxedFactoryMadeOfAnObjIsMadeAgainOfAnStlUsed) {
    const fs::path obj = folder_ / "cube.OBJ";
    fs::copy_file(std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/green/cube.obj", obj);
    const ThumbnailCache cache(cacheFolder(), failingThumbnailer());
    for (const fs::path& model : {obj, modelPath()}) {
        const ThumbnailSource source = thumbnailSourceOf(model.string());
        const std::string picturePath = cache.picturePath(source.uri, ThumbnailSize::Normal);
        fs::create_directories(fs::path(picturePath).parent_path());
        // As the factory saves a picture: its own three texts, whatever the thumbnailer wrote.
        ASSERT_TRUE(writePngFile(picturePath, checkerboard(3, 3),
                                 {{"Thumb::URI", source.uri},
                                  {"Thumb::MTime", std::to_string(source.modified)},
                                  {"Software", "GNOME::ThumbnailFactory"}}));
    }
    EXPECT_EQ(cache.lookup(obj.string(), ThumbnailSize::Normal).state, ThumbnailState::Missing);
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Current);
}

// The record holds the URI and modification time just as a picture does, and it goes out of date
// in the same way. Without it, each visit to a folder would run the thumbnailer again on a model
// it cannot draw.
TEST_F(ThumbnailCacheFiles, AFailureIsRecordedAndNotTriedAgainUntilTheFileChanges) {
    const ThumbnailCache cache(cacheFolder(), failingThumbnailer());
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Failed);
    EXPECT_EQ(runs(), 1u);
    const std::string record = cache.failurePath(uri());
    EXPECT_EQ(fs::path(record).parent_path().filename().string().rfind("meshkeep-", 0), 0u);
    // A limit of 1 shows that the record is a PNG of at most one pixel a side, there only for its
    // texts.
    const PngFile failure = readPngFile(record, 1);
    ASSERT_TRUE(failure.read);
    EXPECT_EQ(pngText(failure, "Thumb::URI"), uri());
    EXPECT_EQ(pngText(failure, "Thumb::MTime"), "1700000000");
    EXPECT_FALSE(fs::exists(cache.picturePath(uri(), ThumbnailSize::Large)));

    // One record covers the model, not one size, so a failure at the large size also stops an
    // attempt at the normal one.
    for (const ThumbnailSize size : {ThumbnailSize::Large, ThumbnailSize::Normal}) {
        EXPECT_EQ(cache.ensure(modelPath().string(), size).state, ThumbnailState::Failed);
    }
    EXPECT_EQ(runs(), 1u);

    // A changed time voids the record. lookup says Missing again, and the next ensure gives the
    // file its second run, which fails and is recorded anew.
    setModified(modelPath(), 1700000060);
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Missing);
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Failed);
    EXPECT_EQ(runs(), 2u);
}

// Uses the real program on content that is no model, so that its own way of reporting failure is
// covered and not just the script's exit code 1.
TEST_F(ThumbnailCacheFiles, AFileTheRealThumbnailerCannotReadIsRecordedAsFailed) {
    fs::copy_file(std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/not_a_model.stl", modelPath(),
                  fs::copy_options::overwrite_existing);
    const ThumbnailCache cache(cacheFolder(), kThumbnailer);
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Failed);
    EXPECT_TRUE(fs::exists(cache.failurePath(uri())));
    EXPECT_FALSE(fs::exists(cache.picturePath(uri(), ThumbnailSize::Normal)));
}

// A thumbnailer that cannot be started says nothing about the model. A record would keep the model
// without a picture until its file changed, even after the program was installed.
TEST_F(ThumbnailCacheFiles, AThumbnailerThatIsNotThereRecordsNoFailure) {
    const ThumbnailCache cache(cacheFolder(), (folder_ / "no-such-program").string());
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Missing);
    EXPECT_FALSE(fs::exists(cache.failurePath(uri())));
}

// Unavailable differs from Missing in that there is no source to draw from, so the thumbnailer is
// not run.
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
        // Held by pointer in a vector that lives until the end, so opened() can still be asked
        // after the cache has replaced the FIFOs.
        fifos.push_back(std::make_unique<WatchedFifo>(path));
    }
    {
        const CapturedStream errors(std::cerr);
        EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Large).state,
                  ThumbnailState::Missing);
        // Both lines appear, picture first, because lookup turns to the failure record once the
        // picture is of no use.
        EXPECT_EQ(errors.lines(),
                  (std::vector<std::string>{
                      "Thumbnail cache: ignoring " + large + ": not a regular file",
                      "Thumbnail cache: ignoring " + record + ": not a regular file"}));
    }
    // Captured to the end of the test to keep the expected complaints out of the test output.
    const CapturedStream errors(std::cerr);
    EXPECT_EQ(cache.ensure(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Current);
    // symlink_status looks at the entry itself and opens nothing, so the check cannot trigger the
    // FIFO.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(large)));
    EXPECT_TRUE(cache.readPicture(uri(), ThumbnailSize::Large).read);

    // A failure is recorded over the FIFO in the record's place.
    const ThumbnailCache failing(cacheFolder(), failingThumbnailer());
    EXPECT_EQ(failing.ensure(modelPath().string(), ThumbnailSize::Normal).state,
              ThumbnailState::Failed);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(record)));
    EXPECT_EQ(runs(), 1u);
    // Opening any of the three could have blocked the program for good, as no writer ever comes.
    // They must have been recognised and replaced unopened.
    for (const auto& fifo : fifos) {
        EXPECT_FALSE(fifo->opened()) << fifo->path();
    }
}

// Covers two kinds of bad picture that are found at different moments: a wrong size already at
// lookup, from the header, and damaged pixels only when readPicture decodes them.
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
        // One line for the normal size and none for the large, so the limit follows the size asked
        // for: 128 against 256.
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
    // write takes a name relative to the folder, hence the conversion. Half the file is enough to
    // keep the texts, which stand before the image data.
    folder_.write(fs::relative(large, folder_.path()).string(), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(cache.lookup(modelPath().string(), ThumbnailSize::Large).state,
              ThumbnailState::Current);
    const CapturedStream errors(std::cerr);
    const PngFile damaged = cache.readPicture(uri(), ThumbnailSize::Large);
    EXPECT_FALSE(damaged.read);
    // Stops the test if no line was written, since the next line reads the first one. Only the
    // start of that line is compared, so the detail after "a damaged PNG" may vary.
    ASSERT_EQ(errors.lines().size(), 1u);
    EXPECT_EQ(errors.lines()[0].rfind("Thumbnail cache: ignoring " + large + ": a damaged PNG", 0),
              0u)
        << errors.text();
}

// XDG_CACHE_HOME decides when it holds an absolute path. A relative one is ignored, as the
// desktop's base directory rules ask, and the folder falls back to .cache under HOME. Otherwise
// the cache would move with the working folder.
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
