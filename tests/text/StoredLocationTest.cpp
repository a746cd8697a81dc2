/*
 * Checks how a stored location is split into pieces, folders and a file name, and how folders are
 * compared, for Windows and Posix forms. The same cases go through the wide, the UTF-8 and the
 * view functions, so that all of them must agree. A first group has its expected values written
 * out; a later one, with characters of several bytes, takes the results for the wide form as its
 * expectation and so relies on the first.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"
#include "text/StoredLocation.h"

namespace {

// `folders` holds the pieces without the last and without the empty ones. `fileName` can differ
// from the last piece, so it is given separately.
struct PiecesCase {
    std::string name;
    WideString location;
    std::vector<WideString> pieces;
    std::vector<WideString> folders;
    WideString fileName;
};

class LocationPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(LocationPieces, SplitsByTheFormOfTheLocation) {
    const PiecesCase& c = GetParam();
    EXPECT_EQ(location::pieces(c.location), c.pieces);
    EXPECT_EQ(location::folderNames(c.location), c.folders);
    EXPECT_EQ(location::fileName(c.location), c.fileName);
}

std::vector<std::string> utf8Of(const std::vector<WideString>& pieces) {
    std::vector<std::string> result;
    for (const WideString& piece : pieces) {
        result.push_back(wideToUtf8(piece));
    }
    return result;
}

// The import cuts the pieces from the UTF-8 form it has already instead of converting them.
TEST_P(LocationPieces, PiecesOfTheUtf8FormAreTheUtf8OfThePieces) {
    const PiecesCase& c = GetParam();
    const std::string utf8 = wideToUtf8(c.location);
    EXPECT_EQ(location::pieces(c.location, utf8), utf8Of(c.pieces));
    // This call gets no wide form to go by, yet has to find the same name from the bytes alone.
    EXPECT_EQ(location::fileName(utf8), wideToUtf8(c.fileName));
}

// Makes owned strings of the views, so that they can be compared with the vector that utf8Of
// returns.
std::vector<std::string> copies(const std::vector<std::string_view>& views) {
    return std::vector<std::string>(views.begin(), views.end());
}

// The import takes the pieces as views into the locations it keeps, without a copy of each.
TEST_P(LocationPieces, ViewsOfTheUtf8FormAreItsPieces) {
    const PiecesCase& c = GetParam();
    // A named string and not a temporary, because the views point into its bytes and are read in
    // later statements.
    const std::string utf8 = wideToUtf8(c.location);
    location::PieceViews views;
    EXPECT_EQ(copies(views.pieces(utf8)), utf8Of(c.pieces));
    EXPECT_EQ(copies(views.folderNames(utf8)), utf8Of(c.folders));
    // There is no column for the last piece, so the wide function's result is the expectation.
    EXPECT_EQ(views.lastPiece(utf8), wideToUtf8(location::lastPiece(c.location)));
    EXPECT_EQ(location::fileNameView(utf8), wideToUtf8(c.fileName));
}

// In the Windows form the three characters before the first separator go, and that separator
// yields the empty first piece: "\\?\D:\\x\" gives "", "D:", "" and "x". The separator at the end
// adds no piece, but it leaves the file name empty. A slash does not split a Windows location, yet
// the file name starts after it: the last piece "c/d.stl" has the file name "d.stl". In the Posix
// form a backslash is an ordinary character for both.
INSTANTIATE_TEST_SUITE_P(
    Locations, LocationPieces,
    ::testing::Values(PiecesCase{"WindowsWithPrefix",
                                 u"\\\\?\\D:\\Models\\Dragons\\dragon.stl",
                                 {u"", u"D:", u"Models", u"Dragons", u"dragon.stl"},
                                 {u"D:", u"Models", u"Dragons"},
                                 u"dragon.stl"},
                      PiecesCase{"WindowsSlashDoesNotSplitButEndsTheName",
                                 u"\\\\?\\D:\\a/b\\c/d.stl",
                                 {u"", u"D:", u"a/b", u"c/d.stl"},
                                 {u"D:", u"a/b"},
                                 u"d.stl"},
                      PiecesCase{"WindowsEmptyPiecesAndTrailingSeparator",
                                 u"\\\\?\\D:\\\\x\\",
                                 {u"", u"D:", u"", u"x"},
                                 {u"D:"},
                                 u""},
                      PiecesCase{"WindowsFolderNamedLikeItsFile",
                                 u"\\\\?\\D:\\cube.stl\\cube.stl",
                                 {u"", u"D:", u"cube.stl", u"cube.stl"},
                                 {u"D:", u"cube.stl"},
                                 u"cube.stl"},
                      PiecesCase{"PosixFromTheRoot",
                                 u"/home/u/Models/Dragons/dragon.stl",
                                 {u"", u"home", u"u", u"Models", u"Dragons", u"dragon.stl"},
                                 {u"home", u"u", u"Models", u"Dragons"},
                                 u"dragon.stl"},
                      PiecesCase{"PosixBackslashIsAnOrdinaryCharacter",
                                 u"/m/a\\b/c\\d.stl",
                                 {u"", u"m", u"a\\b", u"c\\d.stl"},
                                 {u"m", u"a\\b"},
                                 u"c\\d.stl"},
                      PiecesCase{"PosixDoubledSeparator",
                                 u"//m//x.obj",
                                 {u"", u"", u"m", u"", u"x.obj"},
                                 {u"m"},
                                 u"x.obj"},
                      PiecesCase{"TooShortForAnyPiece", u"\\\\?", {}, {}, u"?"},
                      PiecesCase{"Empty", u"", {}, {}, u""}),
    testing_support::CaseName());

// A plain TEST may share the name of the parameterised suite, because that one runs under the
// prefix "Locations/".
TEST(LocationPieces, LastPieceIsTheFileNameTheLinkPhaseReports) {
    EXPECT_EQ(location::lastPiece(u"\\\\?\\D:\\M\\a/b.stl"), u"a/b.stl");
    EXPECT_EQ(location::lastPiece(u"/m/a\\b.stl"), u"a\\b.stl");
    // A separator at the end is passed over here, whereas fileName gives an empty name for a
    // location that ends in one.
    EXPECT_EQ(location::lastPiece(u"/m/x/"), u"x");
    EXPECT_EQ(location::formOf(u"/m"), location::LocationForm::Posix);
    EXPECT_EQ(location::formOf(u"\\\\?\\D:"), location::LocationForm::Windows);
}

}  // namespace

namespace {

struct FolderCase {
    const char* name;
    const char* location;
    const char* folder;
};

class LocationFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(LocationFolder, EndsBeforeTheLastSeparatorOfTheForm) {
    EXPECT_EQ(location::folderOf(GetParam().location), GetParam().folder);
}

// The folder comes without its closing separator, so "/a.stl" gives an empty folder. A location
// with no separator comes back whole: "dragon.stl" is its own folder. A slash near the end of a
// Windows location is part of the last piece, so "sub/dragon.stl" is cut off before "sub", leaving
// "\\?\D:\Models\sub" only because the expected folder says so.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocationFolder,
    ::testing::Values(
        FolderCase{"Posix", "/home/u/Models/Dragons/dragon.stl", "/home/u/Models/Dragons"},
        FolderCase{"PosixBackslashIsPartOfAName", "/m/odd\\name/a.stl", "/m/odd\\name"},
        FolderCase{"PosixTopLevel", "/a.stl", ""},
        FolderCase{"Windows", "\\\\?\\D:\\Models\\Dragons\\dragon.stl",
                   "\\\\?\\D:\\Models\\Dragons"},
        FolderCase{"WindowsSlashLast", "\\\\?\\D:\\Models\\sub/dragon.stl",
                   "\\\\?\\D:\\Models\\sub"},
        FolderCase{"NoSeparator", "dragon.stl", "dragon.stl"}, FolderCase{"Empty", "", ""}),
    testing_support::CaseName());

TEST_P(LocationFolder, HasTheSameFolderAsAView) {
    EXPECT_EQ(location::folderView(GetParam().location), GetParam().folder);
}

struct CommonFolderCase {
    const char* name;
    const char* folder;
    const char* other;
    // The common folder, and what of `other` lies below it.
    const char* common;
    const char* otherBelow;
};

class CommonFolder : public ::testing::TestWithParam<CommonFolderCase> {};

TEST_P(CommonFolder, IsTheDeepestFolderHoldingBothAndTheRestLiesBelowIt) {
    const CommonFolderCase& c = GetParam();
    const std::string_view folder(c.folder);
    // The function returns a length and not a text; as the common folder begins both arguments,
    // that length can cut it from either.
    const std::string_view common = folder.substr(0, location::commonFolderLength(folder, c.other));
    EXPECT_EQ(common, c.common);
    // Swapping the two folders must not change the length.
    EXPECT_EQ(location::commonFolderLength(c.other, folder), common.size());
    EXPECT_EQ(location::folderBelow(c.other, common), c.otherBelow);
}

// Whole names are compared, not characters: "/m/Voron" and "/m/Voron-2/Skirts" share eight
// characters, but only "/m" is a folder of both. What lies below comes without a leading
// separator, so with only the root in common "/media/b" leaves "media/b", and equal folders leave
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommonFolder,
    ::testing::Values(CommonFolderCase{"Siblings", "/m/Voron/Skirts", "/m/Voron/Panels", "/m/Voron",
                                       "Panels"},
                      CommonFolderCase{"ANameBeginningAnotherIsNoFolderOfIt", "/m/Voron",
                                       "/m/Voron-2/Skirts", "/m", "Voron-2/Skirts"},
                      CommonFolderCase{"OneInsideTheOther", "/m/Voron", "/m/Voron/v2/Skirts",
                                       "/m/Voron", "v2/Skirts"},
                      CommonFolderCase{"TheSameFolder", "/m/a", "/m/a", "/m/a", ""},
                      CommonFolderCase{"OnlyTheRoot", "/home/a", "/media/b", "", "media/b"},
                      CommonFolderCase{"Windows", "\\\\?\\D:\\Models\\a", "\\\\?\\D:\\Models\\b",
                                       "\\\\?\\D:\\Models", "b"}),
    testing_support::CaseName());

TEST(CommonFolder, AFolderNotInsideTheTopIsShownWhole) {
    EXPECT_EQ(location::folderBelow("/n/Skirts", "/m"), "/n/Skirts");
    // "/mm/Skirts" begins with the characters "/m", but no separator follows them, so it is not
    // inside that folder.
    EXPECT_EQ(location::folderBelow("/mm/Skirts", "/m"), "/mm/Skirts");
}

// Has no expected values, since the tests take them from the wide functions. The locations hold
// characters of two to four bytes, surrogate pairs and a lone surrogate, where a position counted
// in wide units is not the same position in bytes.
struct Utf8PiecesCase {
    std::string name;
    WideString location;
};

class Utf8LocationPieces : public ::testing::TestWithParam<Utf8PiecesCase> {};

TEST_P(Utf8LocationPieces, AreTheUtf8OfTheWidePieces) {
    const WideString& location = GetParam().location;
    const std::string utf8 = wideToUtf8(location);
    // Splitting first and converting afterwards must give the same as cutting the UTF-8 form
    // directly. In "éèê\a\b.stl", for example, the three characters before the separator are six
    // bytes.
    EXPECT_EQ(location::pieces(location, utf8), utf8Of(location::pieces(location)));
    EXPECT_EQ(location::fileName(utf8), wideToUtf8(location::fileName(location)));
}

TEST_P(Utf8LocationPieces, ViewsAreTheUtf8OfTheWidePiecesAndOutliveLaterCalls) {
    const WideString& location = GetParam().location;
    const std::string utf8 = wideToUtf8(location);
    location::PieceViews views;
    // The vectors of views are copied, but the characters are not: what must stay valid is the
    // memory each view points to. All three results come from one PieceViews object, so that each
    // call also has the chance to disturb the results before it.
    const std::vector<std::string_view> first = views.pieces(utf8);
    const std::vector<std::string_view> folders = views.folderNames(utf8);
    const std::string_view last = views.lastPiece(utf8);
    // Later locations, converted ones among them, leave the views of this one as they were.
    for (const WideString& other :
         {WideString(u"\u00e9\u00e8\u00ea\\x\\y.stl"), WideString(u"/p/q")}) {
        // The converted text is a temporary that ends with this statement, so the views returned
        // for it are dropped at once. Only the effect on the earlier views matters.
        views.pieces(wideToUtf8(other));
    }
    // The comparison comes after the later calls on purpose: made before them, it would not show
    // whether the first views still hold.
    EXPECT_EQ(copies(first), utf8Of(location::pieces(location)));
    EXPECT_EQ(copies(folders), utf8Of(location::folderNames(location)));
    EXPECT_EQ(last, wideToUtf8(location::lastPiece(location)));
}

// Where a character is more than one byte, the characters the Windows form drops are not
// the same count of bytes.
INSTANTIATE_TEST_SUITE_P(
    Characters, Utf8LocationPieces,
    ::testing::Values(
        Utf8PiecesCase{"WindowsPrefixOfWideCharacters", u"\u00e9\u00e8\u00ea\\a\\b.stl"},
        Utf8PiecesCase{"WindowsPairAcrossThePrefix",
                       WideString{u'a', u'b', 0xD83D, 0xDE00, u'\\', u'c'}},
        Utf8PiecesCase{"WindowsShortWide", u"\u00e9\u00e8"},
        Utf8PiecesCase{"WindowsWideAfterThePrefix", u"\\\\?\\D:\\\u00fcber\\\u00e9.stl"},
        Utf8PiecesCase{"PosixWideAndPairs",
                       WideString{u'/', 0xD83D, 0xDE00, u'/', 0x00E9, u'.', u's'}},
        Utf8PiecesCase{"PosixLoneSurrogate", WideString{u'/', 0xD800, u'/', u'x'}}),
    testing_support::CaseName());

}  // namespace
