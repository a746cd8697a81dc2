/*
 * Checks the three steps behind a file list: reading a typed build volume, deciding whether a part
 * fits it, and filtering and sorting the files. The arrangement tests hold files in library order
 * and their facts under FileUIDs. They pass a list to arrangeFiles, which changes it in place, and
 * compare the names, locations or FileUIDs that come out. A stable order runs through them: files
 * with equal keys, and files lacking the fact sorted by, stay as the incoming list had them.
 */
#include "lists/FileArrangement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using Kind = FitsInText::Kind;

// The volume counts only when kind is Sizes, so rows for empty or refused text leave it as {}.
struct ParseCase {
    std::string name;
    std::string text;
    Kind kind;
    BuildVolume volume;
};

class FitsInParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FitsInParse, ReadsTheSizesOrRefusesTheText) {
    const ParseCase& parseCase = GetParam();
    const FitsInText parsed = parseFitsIn(parseCase.text);
    EXPECT_EQ(parsed.kind, parseCase.kind) << parseCase.text;
    if (parseCase.kind == Kind::Sizes) {
        EXPECT_DOUBLE_EQ(parsed.volume.x, parseCase.volume.x) << parseCase.text;
        EXPECT_DOUBLE_EQ(parsed.volume.y, parseCase.volume.y) << parseCase.text;
        EXPECT_DOUBLE_EQ(parsed.volume.z, parseCase.volume.z) << parseCase.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FitsInParse,
    ::testing::Values(
        ParseCase{"TimesSign", "200\u00d7210\u00d7180", Kind::Sizes, {200, 210, 180}},
        ParseCase{
            "TimesSignWithSpaces", " 200 \u00d7 210\u00d7 180 ", Kind::Sizes, {200, 210, 180}},
        ParseCase{"LetterX", "200 x 210 x 180", Kind::Sizes, {200, 210, 180}},
        ParseCase{"CapitalXWithoutSpaces", "200X210X180", Kind::Sizes, {200, 210, 180}},
        ParseCase{"Commas", "200,210,180", Kind::Sizes, {200, 210, 180}},
        ParseCase{"Decimals", "220.5 x 0.25 x .5", Kind::Sizes, {220.5, 0.25, 0.5}},
        ParseCase{"OneNumberIsACube", "120", Kind::Sizes, {120, 120, 120}},
        ParseCase{"CubeWithTrailingPoint", " 120. ", Kind::Sizes, {120, 120, 120}},
        ParseCase{"Empty", "", Kind::Empty, {}}, ParseCase{"OnlySpaces", "   ", Kind::Empty, {}},
        ParseCase{"TwoSizes", "200x200", Kind::Nonsense, {}},
        ParseCase{"FourSizes", "200x200x180x10", Kind::Nonsense, {}},
        ParseCase{"Word", "big", Kind::Nonsense, {}},
        ParseCase{"Unit", "200 mm", Kind::Nonsense, {}},
        ParseCase{"MissingSize", "200xx180", Kind::Nonsense, {}},
        ParseCase{"TrailingSeparator", "200x200x", Kind::Nonsense, {}},
        ParseCase{"NoSeparator", "200 200 180", Kind::Nonsense, {}},
        ParseCase{"Zero", "200x0x180", Kind::Nonsense, {}},
        ParseCase{"Negative", "-200", Kind::Nonsense, {}},
        ParseCase{"Exponent", "2e2", Kind::Nonsense, {}},
        ParseCase{"TwoPoints", "1.2.3", Kind::Nonsense, {}},
        ParseCase{"OnlyAPoint", ".", Kind::Nonsense, {}},
        ParseCase{"Infinity", "inf", Kind::Nonsense, {}}),
    testing_support::CaseName());

// Fills in the sizes alone. Triangles and volume keep their defaults, which the sorting tests
// count on to mean that the fact is lacking.
FileFacts box(double x, double y, double z) {
    FileFacts facts;
    facts.sizeX = x;
    facts.sizeY = y;
    facts.sizeZ = z;
    return facts;
}

// Fitting amounts to sorting the three sizes of both part and volume and comparing them pair by
// pair, with equality allowed.
TEST(FitsIn, APartFitsWhenSomeAxisAlignedTurnOfItFits) {
    struct Case {
        FileFacts part;
        BuildVolume volume;
        bool fits;
    };
    // For example, 50, 60, 70 against 70, 60, 49 sorts to 50, 60, 70 against 49, 60, 70 and fails
    // on 50 > 49. Slanted placements don't count: a 200 x 10 x 10 rod would lie along the diagonal
    // of a cube of 199.999, yet it must be refused.
    const Case cases[] = {
        {box(200, 10, 10), {10, 200, 10}, true},
        {box(200, 10, 10), {10, 10, 200}, true},
        {box(10, 20, 30), {30, 10, 20}, true},
        {box(10, 20, 30), {20, 30, 10}, true},
        // Equal sizes fit.
        {box(120, 120, 120), {120, 120, 120}, true},
        {box(200, 10, 10), {199.999, 200, 200}, true},
        {box(200, 10, 10), {199.999, 199.999, 199.999}, false},
        // A plate stands on its edge; but two long sides need two long axes.
        {box(100, 100, 10), {100, 9, 500}, false},
        {box(100, 100, 10), {100, 10, 500}, true},
        {box(100, 100, 10), {100, 99, 99}, false},
        {box(50, 60, 70), {70, 60, 49}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitsIn(c.part, c.volume), c.fits)
            << c.part.sizeX << "x" << c.part.sizeY << "x" << c.part.sizeZ << " in " << c.volume.x
            << "x" << c.volume.y << "x" << c.volume.z;
    }
}

TEST(FileOrderSetting, EveryOrderReadsBackAndAnythingElseIsTheLibraryOrder) {
    // The orders are listed by hand, so a new FileOrder is covered only once it is added here.
    for (const FileOrder order : {FileOrder::Library, FileOrder::Name, FileOrder::Folder,
                                  FileOrder::Size, FileOrder::Triangles, FileOrder::Volume}) {
        EXPECT_EQ(fileOrderFromSetting(fileOrderSetting(order)), order);
    }
    // Text that names no order falls back to the library order instead of failing, and a capital
    // letter is enough to make "Name" such a text.
    EXPECT_EQ(fileOrderFromSetting("Name"), FileOrder::Library);
    EXPECT_EQ(fileOrderFromSetting(""), FileOrder::Library);
}

// Six files in library order; "unmeasured" and "box only" lack some facts.
class Arrangement : public ::testing::Test {
protected:
    // Gives facts to the FileUIDs 5, 3, 1 and 4 only. Files 2 and 6 have no entry at all, while 4
    // has sizes but neither triangles nor volume, so the tests cover both ways of lacking a fact.
    Arrangement() {
        FileFacts small = box(10, 5, 5);
        small.triangles = 500;
        small.volume = 250;
        FileFacts tall = box(20, 20, 300);
        tall.triangles = 12;
        tall.volume = -120000;  // inside out: as much material as 120000
        FileFacts wide = box(150, 150, 20);
        wide.triangles = 80000;
        wide.volume = 4500;
        FileFacts boxOnly = box(40, 40, 40);
        facts = {{5, small}, {3, tall}, {1, wide}, {4, boxOnly}};
    }

    // Turns the map into two parallel vectors, where facts[i] belongs to fileUids[i], so both must
    // grow together. Walking a std::map yields the FileUIDs ascending and without duplicates.
    static FactsByFileUID factsByFileUID(const std::map<std::int64_t, FileFacts>& facts) {
        FactsByFileUID byFileUID;
        for (const auto& [fileUid, fileFacts] : facts) {
            byFileUID.fileUids.push_back(fileUid);
            byFileUID.facts.push_back(fileFacts);
        }
        return byFileUID;
    }

    std::vector<std::string> namesOf(const FileList& arranged) const {
        std::vector<std::string> names;
        for (const auto& file : arranged) {
            names.push_back(file.first);
        }
        return names;
    }

    // Works on a copy, so files stays in library order and a test can call this repeatedly from
    // the same start.
    std::vector<std::string> arranged(FileOrder order,
                                      const std::optional<BuildVolume>& volume = std::nullopt) {
        FileList arrangedFiles = files;
        arrangeFiles(arrangedFiles, factsByFileUID(facts), order, volume);
        return namesOf(arrangedFiles);
    }

    // An entry holds name, location and FileUID. The position in this list is the library order
    // that ties fall back to.
    FileList files = {{"wide.obj", "/m/wide.obj", 1},   {"unmeasured.stl", "/m/unmeasured.stl", 2},
                      {"Tall.stl", "/m/Tall.stl", 3},   {"box only.ply", "/m/box only.ply", 4},
                      {"small.stl", "/m/small.stl", 5}, {"apple.stl", "/m/apple.stl", 6}};
    // By FileUID.
    std::map<std::int64_t, FileFacts> facts;
};

TEST_F(Arrangement, EachOrderPutsFilesWithoutItsFactLastInLibraryOrder) {
    struct Case {
        FileOrder order;
        std::vector<std::string> names;
    };
    // Size goes by the longest side: 10, 40, 150, 300. Triangles run 12, 500, 80000. Volume goes
    // by its absolute value, 250, 4500, 120000, so the negative volume of Tall.stl puts it after
    // wide.obj and not first.
    const Case cases[] = {
        {FileOrder::Library,
         {"wide.obj", "unmeasured.stl", "Tall.stl", "box only.ply", "small.stl", "apple.stl"}},
        {FileOrder::Name,
         {"apple.stl", "box only.ply", "small.stl", "Tall.stl", "unmeasured.stl", "wide.obj"}},
        {FileOrder::Size,
         {"small.stl", "box only.ply", "wide.obj", "Tall.stl", "unmeasured.stl", "apple.stl"}},
        {FileOrder::Triangles,
         {"Tall.stl", "small.stl", "wide.obj", "unmeasured.stl", "box only.ply", "apple.stl"}},
        {FileOrder::Volume,
         {"small.stl", "wide.obj", "Tall.stl", "unmeasured.stl", "box only.ply", "apple.stl"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arranged(c.order), c.names) << fileOrderSetting(c.order);
    }
}

TEST_F(Arrangement, FitsInKeepsFittingFilesThenTheUnmeasuredOnes) {
    // The tall part fits only standing up; the wide one only lying down.
    EXPECT_EQ(arranged(FileOrder::Library, BuildVolume{300, 25, 25}),
              (std::vector<std::string>{"Tall.stl", "small.stl", "unmeasured.stl", "apple.stl"}));
    // Sorted, this volume is 40, 160, 160. The wide part (20, 150, 150) fits, the 40 cube fits
    // exactly, and the tall part fails on 300. unmeasured.stl is second in the library but moves
    // behind small.stl, because files of unknown size follow the fitting ones even in library
    // order.
    EXPECT_EQ(arranged(FileOrder::Library, BuildVolume{160, 160, 40}),
              (std::vector<std::string>{"wide.obj", "box only.ply", "small.stl", "unmeasured.stl",
                                        "apple.stl"}));
    // Sorted by name, the unmeasured files still come after every fitting one.
    EXPECT_EQ(arranged(FileOrder::Name, BuildVolume{160, 160, 40}),
              (std::vector<std::string>{"box only.ply", "small.stl", "wide.obj", "apple.stl",
                                        "unmeasured.stl"}));
    // No measured part fits here, so what remains is just the files whose size is unknown; a
    // filter must not hide those.
    EXPECT_EQ(arranged(FileOrder::Size, BuildVolume{1, 1, 1}),
              (std::vector<std::string>{"unmeasured.stl", "apple.stl"}));
}

TEST_F(Arrangement, FilesWithTheSameKeyKeepTheirLibraryOrder) {
    // With these two entries, files 2, 4 and 6 all have a longest side of 40, though on different
    // axes. They must come out as 2, 4, 6, between small.stl with 10 and wide.obj with 150.
    facts[6] = box(40, 10, 40);
    facts[2] = box(5, 40, 5);
    EXPECT_EQ(arranged(FileOrder::Size),
              (std::vector<std::string>{"small.stl", "unmeasured.stl", "box only.ply", "apple.stl",
                                        "wide.obj", "Tall.stl"}));
}

TEST_F(Arrangement, EveryOrderKeepsTiesInLibraryOrderAndPutsFilesLackingItsFactLast) {
    // Three files share each key; the plate lacks triangles and volume, apple every fact.
    FileFacts twin = box(40, 10, 40);
    twin.triangles = 500;
    twin.volume = 250;
    FileFacts plate = box(10, 40, 5);
    // Replaces the fixture's facts. File 6 gets none, and file 2 receives its triangles and volume
    // below.
    facts = {{1, twin}, {3, twin}, {4, plate}, {5, twin}, {2, box(1, 1, 1)}};
    files = {{"same.stl", "/m/same.stl", 1},   {"tiny.stl", "/m/tiny.stl", 2},
             {"Same.stl", "/m/a/Same.stl", 3}, {"plate.stl", "/m/plate.stl", 4},
             {"same.stl", "/m/b/same.stl", 5}, {"apple.stl", "/m/apple.stl", 6}};
    facts[2].triangles = 12;
    facts[2].volume = 1;
    // Returns locations instead of names, since three of the files share a name apart from letter
    // case and names could not show their order.
    const auto locations = [this](FileOrder order) {
        FileList arrangedFiles = files;
        arrangeFiles(arrangedFiles, factsByFileUID(facts), order, std::nullopt);
        std::vector<std::string> shown;
        for (const FileEntry& file : arrangedFiles) {
            shown.push_back(file.second);
        }
        return shown;
    };
    using Locations = std::vector<std::string>;
    // The location doesn't break ties: /m/a/Same.stl would sort before /m/same.stl, but follows it
    // here because the library has it later.
    EXPECT_EQ(locations(FileOrder::Name),
              (Locations{"/m/apple.stl", "/m/plate.stl", "/m/same.stl", "/m/a/Same.stl",
                         "/m/b/same.stl", "/m/tiny.stl"}));
    // The plate is as long as the three, and comes between them as the library has it.
    EXPECT_EQ(locations(FileOrder::Size),
              (Locations{"/m/tiny.stl", "/m/same.stl", "/m/a/Same.stl", "/m/plate.stl",
                         "/m/b/same.stl", "/m/apple.stl"}));
    // Both orders give one result: tiny.stl has the least of each (12 and 1), the three twins tie
    // at 500 and 250, and plate.stl joins apple.stl at the end despite having sizes.
    for (const FileOrder order : {FileOrder::Triangles, FileOrder::Volume}) {
        EXPECT_EQ(locations(order), (Locations{"/m/tiny.stl", "/m/same.stl", "/m/a/Same.stl",
                                               "/m/b/same.stl", "/m/plate.stl", "/m/apple.stl"}))
            << fileOrderSetting(order);
    }
}

TEST_F(Arrangement, NamesSortByTheirBytesWithAsciiLettersInAnyCase) {
    // '_' lies between the capitals and the small letters; bytes of UTF-8 letters after all
    // ASCII; a name that begins another comes first.
    files = {{"\xc3\xa9tui.stl", "/m/1", 1}, {"b.stl", "/m/2", 2}, {"_b.stl", "/m/3", 3},
             {"Ab.stl", "/m/4", 4},          {"ab", "/m/5", 5},    {"B.STL", "/m/6", 6},
             {"Zoo.stl", "/m/7", 7}};
    // "_b.stl" comes first only if letters are compared as small ones: '_' is 0x5F, below 'a' at
    // 0x61 but above 'Z' at 0x5A. The byte 0xC3 must be compared as unsigned, or it would be
    // negative and lead the list. "b.stl" and "B.STL" tie and keep their library order.
    EXPECT_EQ(arranged(FileOrder::Name),
              (std::vector<std::string>{"_b.stl", "ab", "Ab.stl", "b.stl", "B.STL", "Zoo.stl",
                                        "\xc3\xa9tui.stl"}));
}

TEST_F(Arrangement, FactsBelongToTheFileUIDNotToTheNameOrLocation) {
    // The same name and location under another FileUID, and a list entry from no library row.
    files = {{"wide.obj", "/m/wide.obj", 7},
             {"wide.obj", "/m/wide.obj", 1},
             {"Tall.stl", "/m/Tall.stl", 0}};
    // Tall.stl has a side of 300 under FileUID 3, but this entry carries FileUID 0, so it counts
    // as unmeasured and stays. The two equal names can't show which file came first, hence the
    // FileUID checks that follow.
    EXPECT_EQ(arranged(FileOrder::Library, BuildVolume{200, 200, 200}),
              (std::vector<std::string>{"wide.obj", "wide.obj", "Tall.stl"}));
    FileList shown = files;
    arrangeFiles(shown, factsByFileUID(facts), FileOrder::Size, std::nullopt);
    EXPECT_EQ(shown[0].fileUid, 1);
    EXPECT_EQ(shown[1].fileUid, 7);
    EXPECT_EQ(shown[2].fileUid, 0);
    // Continues from the sorted list, 1, 7, 0. File 1 is measured and too large, so it drops out,
    // and the other two keep their places.
    arrangeFiles(shown, factsByFileUID(facts), FileOrder::Library, BuildVolume{20, 20, 20});
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].fileUid, 7);
    EXPECT_EQ(shown[1].fileUid, 0);
}

// One table row: names is the order the files go in, sorted the order expected out.
struct NaturalCase {
    const char* name;
    std::vector<std::string> names;
    // The names in the order the Name order shows them.
    std::vector<std::string> sorted;
};

class NaturalNameOrder : public ::testing::TestWithParam<NaturalCase> {};

// Sorting by name needs no facts, so arrangeFiles gets an empty set. The reversed result can be
// demanded as an exact mirror because no case contains two names that tie.
TEST_P(NaturalNameOrder, ShowsTheNamesAsAPersonCountsThem) {
    FileList files;
    std::int64_t fileUid = 0;
    for (const std::string& name : GetParam().names) {
        files.emplace_back(name, "/m/" + name, ++fileUid);
    }
    arrangeFiles(files, FactsByFileUID(), FileOrder::Name, std::nullopt);
    std::vector<std::string> sorted;
    for (const FileEntry& file : files) {
        sorted.push_back(file.first);
    }
    EXPECT_EQ(sorted, GetParam().sorted);
    // Reversed, the same order from its end.
    arrangeFiles(files, FactsByFileUID(), FileSorting(FileOrder::Name, true), std::nullopt);
    std::vector<std::string> reversed;
    for (const FileEntry& file : files) {
        reversed.push_back(file.first);
    }
    EXPECT_EQ(reversed, std::vector<std::string>(sorted.rbegin(), sorted.rend()));
}

// Runs of digits compare as numbers: 4, 38, 108, where plain bytes would give 108, 38, 4. The
// first differing number decides, so x2 precedes x10 whatever the v part says. "010" counts as 10
// and follows 9. The extension takes part in the comparison: "Cube v7.stl" precedes "Cube.stl"
// because a space (0x20) is below a point (0x2E).
INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalNameOrder,
    ::testing::Values(
        NaturalCase{"NumbersByValue",
                    {"Part 108.stl", "Part 38.stl", "Part 4.stl"},
                    {"Part 4.stl", "Part 38.stl", "Part 108.stl"}},
        NaturalCase{"LetterCaseIgnored", {"b.stl", "A.stl", "c.stl"}, {"A.stl", "b.stl", "c.stl"}},
        NaturalCase{"NumbersInsideNames",
                    {"fan_x10_v2.stl", "fan_x2_v10.stl", "fan_x2_v9.stl"},
                    {"fan_x2_v9.stl", "fan_x2_v10.stl", "fan_x10_v2.stl"}},
        NaturalCase{"LeadingZerosCountForNothing",
                    {"Part 010.stl", "Part 9.stl"},
                    {"Part 9.stl", "Part 010.stl"}},
        NaturalCase{"AShorterNameThatBeginsALongerOneFirst",
                    {"Cube v7.stl", "Cube.stl"},
                    {"Cube v7.stl", "Cube.stl"}}),
    testing_support::CaseName());

TEST_F(Arrangement, TheFolderOrderSortsByFolderThenNameAndReversedFromTheEnd) {
    files = {{"Skirt 10.stl", "/m/Voron/Skirts/Skirt 10.stl", 1},
             {"clip.stl", "/m/Voron/Panels/clip.stl", 2},
             {"Skirt 9.stl", "/m/Voron/Skirts/Skirt 9.stl", 3},
             {"knob.stl", "/m/Prusa/knob.stl", 4},
             {"cube.stl", "/m/cube.stl", 5},
             {"grill.stl", "/m/Voron 2/grill.stl", 6}};
    // Takes a FileSorting, to which a bare FileOrder converts, meaning the forward direction.
    const auto locations = [this](FileSorting sorting) {
        FileList arrangedFiles = files;
        arrangeFiles(arrangedFiles, factsByFileUID(facts), sorting, std::nullopt);
        std::vector<std::string> shown;
        for (const FileEntry& file : arrangedFiles) {
            shown.push_back(file.second);
        }
        return shown;
    };
    // Paths compare folder by folder, not as one string. A space is below '/', so comparing whole
    // strings would put "/m/Voron 2" ahead of "/m/Voron/Panels" and part Voron from its neighbours
    // in this list. Inside a folder the names sort by number, 9 before 10.
    const std::vector<std::string> byFolder = {"/m/cube.stl",
                                               "/m/Prusa/knob.stl",
                                               "/m/Voron/Panels/clip.stl",
                                               "/m/Voron/Skirts/Skirt 9.stl",
                                               "/m/Voron/Skirts/Skirt 10.stl",
                                               "/m/Voron 2/grill.stl"};
    EXPECT_EQ(locations(FileOrder::Folder), byFolder);
    EXPECT_EQ(locations(FileSorting(FileOrder::Folder, true)),
              std::vector<std::string>(byFolder.rbegin(), byFolder.rend()));
}

TEST_F(Arrangement, ReversedTheLargestComeFirstAndFilesLackingTheFactStayLast) {
    const auto reversed = [this](FileOrder order) {
        FileList arrangedFiles = files;
        arrangeFiles(arrangedFiles, factsByFileUID(facts), FileSorting(order, true), std::nullopt);
        return namesOf(arrangedFiles);
    };
    // Only the files having the fact turn round, here 300, 150, 40, 10. Reversing the finished
    // list as a whole would wrongly bring apple.stl to the front.
    EXPECT_EQ(reversed(FileOrder::Size),
              (std::vector<std::string>{"Tall.stl", "wide.obj", "box only.ply", "small.stl",
                                        "unmeasured.stl", "apple.stl"}));
    EXPECT_EQ(reversed(FileOrder::Triangles),
              (std::vector<std::string>{"wide.obj", "small.stl", "Tall.stl", "unmeasured.stl",
                                        "box only.ply", "apple.stl"}));
    // The library's order has no other direction.
    EXPECT_EQ(reversed(FileOrder::Library), arranged(FileOrder::Library));
}

TEST(DeepestCommonFolder, IsTheFolderEveryFileOfTheLibraryLiesBelow) {
    EXPECT_EQ(deepestCommonFolder({{"a.stl", "/home/u/Models/Voron/a.stl", 1},
                                   {"b.stl", "/home/u/Models/Prusa/mk3/b.stl", 2},
                                   {"c.stl", "/home/u/Models/Prusa/c.stl", 3}}),
              "/home/u/Models");
    EXPECT_EQ(deepestCommonFolder({{"a.stl", "/m/Voron/a.stl", 1}}), "/m/Voron");
    // Whole folder names are compared: the two paths share the letters "/m/Voron", but the folder
    // they share is "/m".
    EXPECT_EQ(
        deepestCommonFolder({{"a.stl", "/m/Voron/a.stl", 1}, {"b.stl", "/m/Voron-2/b.stl", 2}}),
        "/m");
    // When only the root is shared the result is empty text, not "/", the same as for an empty
    // list.
    EXPECT_EQ(deepestCommonFolder({{"a.stl", "/home/a.stl", 1}, {"b.stl", "/media/b.stl", 2}}), "");
    EXPECT_EQ(deepestCommonFolder({}), "");
}

}  // namespace
