/*
 * Runs the tag queries of DatabaseCalls against small libraries whose answers were worked out by
 * hand. One group asks which files carry any or all of the included names and none of the excluded
 * ones; the other asks which tags are linked to every file. Both rest on FileTagIntersection,
 * whose rows pair a FileUID with a TagUID and may point at files that do not exist. Rows are
 * written by SQL first, then the query is called, and lastOutcome tells an empty answer from a
 * failed read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "database/DatabaseTestSupport.h"
#include "support/TestSupport.h"

namespace {

using database_testing::LibraryTest;
using Names = std::vector<std::string>;

// Five files of three makers, every one below "home". "Extruder" is stored twice, "Resin" as a
// blob; "Voron" also links to a file no longer in Files and "Boats" to a NULL file.
class TagMatchLibrary : public LibraryTest {
protected:
    // The links give duct_prusa home, Prusa Research and Fan Duct 31; duct_voron home, Fan Duct
    // 31, Voron and Extruder (row 7); extruder_prusa home, Prusa Research and Extruder (row 5);
    // benchy home, Boats and Resin; benchy_prusa home, Prusa Research and Boats. The expected
    // lists follow from this, so changing a row means working them out again.
    void SetUp() override {
        LibraryTest::SetUp();
        run("INSERT INTO Files VALUES (1, 'duct_prusa.stl', '/home/m/duct_prusa.stl'), "
            "(2, 'duct_voron.stl', '/home/m/duct_voron.stl'), "
            "(3, 'extruder_prusa.stl', '/home/m/extruder_prusa.stl'), "
            "(4, 'benchy.stl', '/home/m/benchy.stl'), "
            "(5, 'benchy_prusa.stl', '/home/m/benchy_prusa.stl');"
            "INSERT INTO Tags VALUES (1, 'home'), (2, 'Prusa Research'), (3, 'Fan Duct 31'), "
            "(4, 'Voron'), (5, 'Extruder'), (6, 'Boats'), (7, 'Extruder'), (8, ''), "
            "(9, CAST('Resin' AS BLOB));"
            "INSERT INTO FileTagIntersection VALUES (1, 1), (2, 1), (3, 1), (4, 1), (5, 1), "
            "(1, 2), (3, 2), (5, 2), (1, 3), (2, 3), (2, 4), (99, 4), (3, 5), (2, 7), "
            "(4, 6), (5, 6), (NULL, 6), (4, 9);");
    }

    // Runs while the connection is still open, so a query that leaves a statement unfinalized
    // fails its own test.
    void TearDown() override { EXPECT_EQ(database_testing::liveStatements(calls), 0); }

    Names namesOf(const FileList& files) {
        Names names;
        for (const auto& file : files) {
            names.push_back(file.first);
        }
        return names;
    }
};

// One query and its answer. The match value says whether a file needs any or all of the included
// names; files holds the expected names in FileUID order.
struct MatchCase {
    const char* name;
    Names included;
    TagMatch match;
    Names excluded;
    Names files;
};

class FilesMatchingTags : public TagMatchLibrary,
                          public ::testing::WithParamInterface<MatchCase> {};

TEST_P(FilesMatchingTags, ListTheFilesWorkedOutByHandInFileOrder) {
    const MatchCase& matchCase = GetParam();
    const FileList files =
        calls.getFilesMatchingTags(matchCase.included, matchCase.match, matchCase.excluded);
    // Holds for the empty answers too: finding no file is Done, not Failed.
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
    EXPECT_EQ(namesOf(files), matchCase.files);
    // Locations come with their names.
    for (const auto& file : files) {
        EXPECT_EQ(file.second, "/home/m/" + file.first);
    }
}

// Conditions are counted by name, not by row or argument. Prusa Research given twice is one
// condition, and Extruder is met through row 5 or row 7, so Extruder with Voron finds
// duct_voron.stl through rows 7 and 4. With nothing included the whole library is the start, under
// Any and All alike. An unknown name empties an All query but removes nothing when excluded.
const std::vector<MatchCase> kMatchCases = {
    {"AnyWidens",
     {"Prusa Research", "Fan Duct 31"},
     TagMatch::Any,
     {},
     {"duct_prusa.stl", "duct_voron.stl", "extruder_prusa.stl", "benchy_prusa.stl"}},
    {"AllNarrows", {"Prusa Research", "Fan Duct 31"}, TagMatch::All, {}, {"duct_prusa.stl"}},
    {"AllOfOneTag",
     {"Prusa Research"},
     TagMatch::All,
     {},
     {"duct_prusa.stl", "extruder_prusa.stl", "benchy_prusa.stl"}},
    {"AllCountsANameOnce",
     {"Prusa Research", "Prusa Research"},
     TagMatch::All,
     {},
     {"duct_prusa.stl", "extruder_prusa.stl", "benchy_prusa.stl"}},
    {"AllThroughEitherRowOfAName", {"Extruder", "Voron"}, TagMatch::All, {}, {"duct_voron.stl"}},
    {"AnyThroughEitherRowOfAName",
     {"Extruder"},
     TagMatch::Any,
     {},
     {"duct_voron.stl", "extruder_prusa.stl"}},
    {"AllOfTwoMakersIsNone", {"Prusa Research", "Voron"}, TagMatch::All, {}, {}},
    {"AllWithAnUnknownNameIsNone", {"Prusa Research", "Sailing"}, TagMatch::All, {}, {}},
    {"AllMatchesABlobName", {"Resin", "Boats"}, TagMatch::All, {}, {"benchy.stl"}},
    {"AnyLeavesOutALinkToAFileNoLongerThere", {"Voron"}, TagMatch::Any, {}, {"duct_voron.stl"}},
    {"AnyLessExcluded",
     {"Prusa Research"},
     TagMatch::Any,
     {"Boats"},
     {"duct_prusa.stl", "extruder_prusa.stl"}},
    {"AllLessExcluded",
     {"Prusa Research", "home"},
     TagMatch::All,
     {"Fan Duct 31"},
     {"extruder_prusa.stl", "benchy_prusa.stl"}},
    {"ExcludedAloneNarrowsTheWholeLibrary",
     {},
     TagMatch::Any,
     {"Boats"},
     {"duct_prusa.stl", "duct_voron.stl", "extruder_prusa.stl"}},
    {"EveryExcludedTagRemovesItsFiles",
     {},
     TagMatch::All,
     {"Prusa Research", "Voron"},
     {"benchy.stl"}},
    {"ExcludingAnUnknownNameRemovesNothing",
     {},
     TagMatch::Any,
     {"Sailing"},
     {"duct_prusa.stl", "duct_voron.stl", "extruder_prusa.stl", "benchy.stl", "benchy_prusa.stl"}},
    {"ExcludingWhatIsIncludedLeavesNothing", {"Fan Duct 31"}, TagMatch::Any, {"Fan Duct 31"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilesMatchingTags, ::testing::ValuesIn(kMatchCases),
                         testing_support::CaseName());

TEST_F(TagMatchLibrary, AnyWithNothingExcludedIsTheFilesOfAnySelectedTag) {
    const std::vector<Names> selections = {{"Prusa Research", "Fan Duct 31"},
                                           {"Extruder"},
                                           {"Voron", "Boats", "Resin"},
                                           {"Sailing"},
                                           {"home", "Fan Duct 31"}};
    for (const Names& selection : selections) {
        // Each selection needs at least one name for front(). The comparison below covers names,
        // locations and order.
        SCOPED_TRACE(selection.front());
        EXPECT_EQ(calls.getFilesMatchingTags(selection, TagMatch::Any, {}),
                  calls.getFilesByTags(selection));
    }
}

TEST_F(TagMatchLibrary, NamesAreBoundAsValues) {
    run("INSERT INTO Tags VALUES (10, 'Bob''s) OR 1=1 --');"
        "INSERT INTO FileTagIntersection VALUES (3, 10);");
    // The doubled quote above stores a name with a single one. Spliced into query text, that quote
    // would end the literal and the rest would be read as SQL. Bound as a value, the name finds
    // file 3 when included and leaves the other four when excluded.
    EXPECT_EQ(namesOf(calls.getFilesMatchingTags({"Bob's) OR 1=1 --", "home"}, TagMatch::All, {})),
              Names{"extruder_prusa.stl"});
    EXPECT_EQ(namesOf(calls.getFilesMatchingTags({"home"}, TagMatch::All, {"Bob's) OR 1=1 --"})),
              (Names{"duct_prusa.stl", "duct_voron.stl", "benchy.stl", "benchy_prusa.stl"}));
}

TEST_F(TagMatchLibrary, AFailedReadIsReportedAndGivesNoFiles) {
    // Without the link table the query cannot run. Its empty list looks like no match, so the
    // outcome and the error text have to tell the difference.
    run("DROP TABLE FileTagIntersection;");
    database_testing::Console console;
    EXPECT_TRUE(calls.getFilesMatchingTags({"home"}, TagMatch::All, {}).empty());
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Failed);
    EXPECT_NE(console.errors.text().find("FileTagIntersection"), std::string::npos);
}

// links is SQL appended to the common setup and may change Files as well, as one case does.
// onEveryFile must be in sorted order, because the test sorts what it reads.
struct EveryFileCase {
    const char* name;
    std::string links;
    Names onEveryFile;
};

class TagsOnEveryFile : public LibraryTest, public ::testing::WithParamInterface<EveryFileCase> {};

// Three files and three tags; each case links them differently.
TEST_P(TagsOnEveryFile, AreTheTagsLinkedToEachFileOfTheLibrary) {
    run("INSERT INTO Files VALUES (1, 'a.stl', '/tmp/a.stl'), (2, 'b.stl', '/tmp/b.stl'), "
        "(3, 'c.stl', '/tmp/c.stl');"
        "INSERT INTO Tags VALUES (1, 'tmp'), (2, 'Boats'), (3, 'home');" +
        GetParam().links);
    Names names = calls.getTagNamesOnEveryFile();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, GetParam().onEveryFile);
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);

    // The same library with a gap in its FileUIDs, which the short way of counting cannot use.
    run("UPDATE Files SET FileUID = 30 WHERE FileUID = 3;"
        "UPDATE FileTagIntersection SET FileUID = 30 WHERE FileUID = 3;");
    // File 3 became 30 in both tables, so its links still hold and the expected tags stay the
    // same.
    names = calls.getTagNamesOnEveryFile();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, GetParam().onEveryFile) << "with a gap";
    EXPECT_EQ(calls.lastOutcome(), LibraryOutcome::Done);
}

// Having as many links as there are files is not enough. In ALinkInsideTheRunToAFileGone the files
// are 1, 3 and 4, while tmp is linked to 1, 2 and 3 and so misses file 4. In EveryFileButTheFirst
// tmp has three links again, to 2, 3 and 99, but misses file 1. In both, home covers the files
// that exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagsOnEveryFile,
    ::testing::Values(
        EveryFileCase{"NoLinks", "", {}},
        EveryFileCase{"OneTagOnEveryFile",
                      "INSERT INTO FileTagIntersection VALUES (1, 1), (2, 1), (3, 1), (1, 2);",
                      {"tmp"}},
        EveryFileCase{"TwoTagsOnEveryFile",
                      "INSERT INTO FileTagIntersection VALUES (1, 1), (2, 1), (3, 1), (1, 3), "
                      "(2, 3), (3, 3), (2, 2);",
                      {"home", "tmp"}},
        EveryFileCase{
            "AllButOneFile", "INSERT INTO FileTagIntersection VALUES (1, 1), (2, 1);", {}},
        // As many links as files, but one is to a file no longer there and one to NULL.
        EveryFileCase{"LinksToMissingFilesDoNotCount",
                      "INSERT INTO FileTagIntersection VALUES (1, 1), (2, 1), (99, 1), (NULL, 1);",
                      {}},
        // Enough links, every file but the first; and the first file's other tags elsewhere.
        // Within the run of FileUIDs, a link to a file that is gone.
        EveryFileCase{"ALinkInsideTheRunToAFileGone",
                      "DELETE FROM Files WHERE FileUID = 2; INSERT INTO Files VALUES (4, 'd.stl', "
                      "'/tmp/d.stl'); INSERT INTO FileTagIntersection VALUES (1, 1), (2, 1), "
                      "(3, 1), (1, 3), (3, 3), (4, 3);",
                      {"home"}},
        EveryFileCase{"EveryFileButTheFirst",
                      "INSERT INTO FileTagIntersection VALUES (2, 1), (3, 1), (99, 1), (1, 2), "
                      "(1, 3), (2, 3), (3, 3);",
                      {"home"}}),
    testing_support::CaseName());

TEST_F(LibraryTest, AnEmptyLibraryHasNoTagOnEveryFile) {
    run("INSERT INTO Tags VALUES (1, 'home'), (2, '');");
    // With no files, every tag would logically be on each of them; the expected answer is none.
    EXPECT_TRUE(calls.getTagNamesOnEveryFile().empty());
}

}  // namespace
