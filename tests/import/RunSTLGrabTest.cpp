/*
 * Runs the whole import over folder trees on disk and checks the database rows, log files, console
 * lines, progress reports and summary it leaves. The fixture copies a prepared tree into a
 * temporary folder, makes that folder the working directory and opens a library there; a test then
 * runs the import once or twice, or points it at a tree of its own. The import stores through the
 * global databaseCalls, so the library must be open first. The counter filesProcessed and the
 * summary in stlFileGrab are global state that describes the latest run, so they are read right
 * after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "database/DatabaseCalls.h"
#include "import/FileIterator.h"
#include "import/RunSTLGrab.h"
#include "support/LibraryFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::readFile;
using testing_support::TemporaryFolder;
using testing_support::WorkingDirectory;

// The path comes from a build definition. The tests import a copy of this tree, so they can add
// files without changing the original.
const fs::path kFixtureLibrary = fs::path(MESHKEEP_FIXTURES_DIR) / "library";

// Rows of a query, each row's columns joined with '|'.
std::multiset<std::string> rows(const fs::path& database, const char* sql) {
    // A multiset ignores the order in which the rows come but keeps duplicates, so a file or link
    // stored twice makes a comparison fail.
    const std::vector<std::string> found = testing_support::queryRows(database, sql);
    return std::multiset<std::string>(found.begin(), found.end());
}

class ImportThroughRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(kFixtureLibrary, folder / "Models", fs::copy_options::recursive);
        CapturedStream output(std::cout);
        ASSERT_EQ(databaseCalls->openDatabase(library.string()), 0);
    }

    // Imports the fixture's tree and returns the lines written to standard output; the lines of
    // the error stream are handed out only when a vector is passed. Both are collected while the
    // captures are still alive.
    std::vector<std::string> runImport(std::vector<std::string>* errorLines = nullptr) {
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        stlFileGrab.run(utf8ToWide((folder / "Models").string()));
        if (errorLines != nullptr) {
            *errorLines = errors.lines();
        }
        return output.lines();
    }

    // The folder must be declared first: the other two members are initialised from it, and it is
    // destroyed after them.
    TemporaryFolder folder;
    WorkingDirectory workingDirectory{folder.path()};
    fs::path library = folder / "library.db";
};

TEST_F(ImportThroughRun, WritesTheModelFilesTheirFolderTagsAndLinks) {
    const auto output = runImport();
    const std::string models = (folder / "Models").string();
    // The fixture also covers an extension in capitals and an apostrophe in a name, which must
    // reach the database unchanged.
    EXPECT_EQ(rows(library, "SELECT FileName, FileLocation FROM Files"),
              (std::multiset<std::string>{"red_dragon.stl|" + models + "/Dragons/red_dragon.stl",
                                          "wing.STL|" + models + "/Dragons/Wings/wing.STL",
                                          "Bob's vase.obj|" + models + "/Vases/Bob's vase.obj",
                                          "gear.obj|" + models + "/Mechanical/Gears/gear.obj"}));
    const auto tags = rows(library, "SELECT TagName FROM Tags");
    // The empty name belongs to the piece before the first '/' of an absolute path; it is stored
    // as a tag but linked to no file.
    for (const char* tag : {"", "Models", "Dragons", "Wings", "Vases", "Mechanical", "Gears"}) {
        EXPECT_EQ(tags.count(tag), 1u) << "tag " << tag;
    }
    // Every folder above the tree is a tag too, once.
    for (const auto& piece : fs::path(folder.path())) {
        // Iterating over an absolute path yields the root "/" as its first piece, and that is not
        // a folder name.
        if (piece != "/") {
            EXPECT_EQ(tags.count(piece.string()), 1u) << piece;
        }
    }
    const auto links = rows(library,
                            "SELECT FileName, TagName FROM FileTagIntersection "
                            "JOIN Files USING (FileUID) JOIN Tags USING (TagUID)");
    // A file is linked to the folders above it and not to those beside or below it: wing.STL in
    // Dragons/Wings gets both names, red_dragon.stl in Dragons does not get Wings.
    EXPECT_EQ(links.count("wing.STL|Wings"), 1u);
    EXPECT_EQ(links.count("wing.STL|Dragons"), 1u);
    EXPECT_EQ(links.count("wing.STL|Models"), 1u);
    EXPECT_EQ(links.count("red_dragon.stl|Wings"), 0u);
    EXPECT_EQ(links.count("gear.obj|Gears"), 1u);
    EXPECT_EQ(links.count("gear.obj|"), 0u) << "the empty tag is never linked";
    // Counts the files seen, not those stored: 7 in the tree against 4 rows.
    EXPECT_EQ(filesProcessed, 7);
    EXPECT_EQ(output.back(), "At end of STL File Grab");
    // The logs are looked for in the temporary folder because it is the working directory during
    // the run.
    for (const char* log : {"InsertErrors.log", "insertFilesDebugLog.txt",
                            "insertFileTagIntersectionsDebugLog.txt", "intersect.sql"}) {
        EXPECT_TRUE(fs::exists(folder / log)) << log;
    }
    // file_size throws if the file does not exist, so this checks both that output.txt was created
    // and that nothing was written to it.
    EXPECT_EQ(fs::file_size(folder / "output.txt"), 0u);
    EXPECT_NE(readFile(folder / "insertFileTagIntersectionsDebugLog.txt")
                  .find("Binding file: " + models + "/Vases/Bob's vase.obj"),
              std::string::npos);
}

TEST_F(ImportThroughRun, SecondRunOfTheSameTreeChangesNothing) {
    runImport();
    // All columns are compared, uids included, so rows that were deleted and inserted again under
    // new numbers would show up.
    const auto filesBefore = rows(library, "SELECT * FROM Files");
    const auto tagsBefore = rows(library, "SELECT * FROM Tags");
    const auto linksBefore = rows(library, "SELECT * FROM FileTagIntersection");
    std::vector<std::string> errors;
    runImport(&errors);
    EXPECT_EQ(rows(library, "SELECT * FROM Files"), filesBefore);
    EXPECT_EQ(rows(library, "SELECT * FROM Tags"), tagsBefore);
    EXPECT_EQ(rows(library, "SELECT * FROM FileTagIntersection"), linksBefore);
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "All files are either invalid or already exist in the database."),
              errors.end());
    // Still 7 and not 14, as the count starts anew with each run.
    EXPECT_EQ(filesProcessed, 7);
}

TEST_F(ImportThroughRun, NewFilesOfALaterRunAreAdded) {
    runImport();
    fs::create_directories(folder / "Models/Vases/Tall");
    fs::copy_file(folder / "Models/Vases/Bob's vase.obj", folder / "Models/Vases/Tall/tall.obj");
    runImport();
    // The four files of the first run and the copy.
    EXPECT_EQ(rows(library, "SELECT FileName FROM Files").size(), 5u);
    const auto links = rows(library,
                            "SELECT FileName, TagName FROM FileTagIntersection "
                            "JOIN Files USING (FileUID) JOIN Tags USING (TagUID)");
    EXPECT_EQ(links.count("tall.obj|Tall"), 1u);
    EXPECT_EQ(links.count("tall.obj|Vases"), 1u);
    // The new file lies below a folder that already has a tag, so that tag must be used again and
    // not added a second time.
    EXPECT_EQ(rows(library, "SELECT TagName FROM Tags WHERE TagName = 'Vases'").size(), 1u);
}

TEST_F(ImportThroughRun, ProgressIsReportedWhileWalkingAndWriting) {
    TemporaryFolder big;
    // The files are spread over five folders, for example part7.stl in set2. They can be empty, as
    // the import records them without needing a valid model.
    for (int i = 0; i < 1100; ++i) {
        big.write("set" + std::to_string(i % 5) + "/part" + std::to_string(i) + ".stl", "");
    }
    std::vector<std::size_t> walked;
    std::vector<std::pair<std::size_t, std::size_t>> written;
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    stlFileGrab.run(utf8ToWide(big.path().string()),
                    [&](ImportStage stage, std::size_t done, std::size_t total) {
                        if (stage == ImportStage::Walking) {
                            walked.push_back(done);
                        } else if (stage == ImportStage::Writing) {
                            written.emplace_back(done, total);
                        }
                    });
    // Walking is reported at each 500 files, so the last 100 of the 1100 bring no report of their
    // own.
    EXPECT_EQ(walked, (std::vector<std::size_t>{500, 1000}));
    // Inserts in batches, then the link phase every 500 files, each step counted once.
    ASSERT_GE(written.size(), 8u);
    for (size_t i = 1; i < written.size(); ++i) {
        // Compares two fractions without dividing: a/b <= c/d becomes a*d <= c*b. Going from 1/4
        // to 2/4 compares 1*4 with 2*4. This also holds if the total changes between two reports.
        EXPECT_LE(written[i - 1].first * written[i].second,
                  written[i].first * written[i - 1].second)
            << "progress never goes back";
    }
    EXPECT_EQ(written.back().first, written.back().second);
    // The callback above holds references to local variables of this test, so a copy kept in the
    // global object would dangle after it.
    EXPECT_FALSE(databaseCalls->writeProgress) << "the import does not keep its listener";
    EXPECT_EQ(rows(library, "SELECT FileUID FROM Files").size(), 1100u);
}

TEST_F(ImportThroughRun, TreeWithoutModelFilesCountsEveryFile) {
    TemporaryFolder textOnly;
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt"}) {
        textOnly.write(name, "text");
    }
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    stlFileGrab.run(utf8ToWide(textOnly.path().string()));
    // Text files count as processed although none of them gets a row.
    EXPECT_EQ(filesProcessed, 3);
    EXPECT_TRUE(rows(library, "SELECT * FROM Files").empty());
}

TEST_F(ImportThroughRun, TreeOfTheFourFormatsInMixedLetterCaseRecordsAllFourWithTheirTags) {
    TemporaryFolder printed;
    // The last two names are near misses: in e.3mf.txt the model extension is not the last one,
    // and .plyx merely begins with .ply.
    for (const char* name : {"Plate/a.stl", "Plate/b.OBJ", "Plate/Kit/c.3MF", "Plate/Kit/d.Ply",
                             "Plate/e.3mf.txt", "Plate/f.plyx"}) {
        printed.write(name, "model");
    }
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    stlFileGrab.run(utf8ToWide(printed.path().string()));
    EXPECT_EQ(rows(library, "SELECT FileName FROM Files"),
              (std::multiset<std::string>{"a.stl", "b.OBJ", "c.3MF", "d.Ply"}));
    // The filter leaves out the tags of the temporary folder's own path. Files in Kit get two
    // links and files directly in Plate one, six in all.
    EXPECT_EQ(rows(library,
                   "SELECT FileName, TagName FROM FileTagIntersection "
                   "JOIN Files USING (FileUID) JOIN Tags USING (TagUID) "
                   "WHERE TagName IN ('Plate', 'Kit')"),
              (std::multiset<std::string>{"a.stl|Plate", "b.OBJ|Plate", "c.3MF|Plate", "c.3MF|Kit",
                                          "d.Ply|Plate", "d.Ply|Kit"}));
}

}  // namespace

namespace {

TEST_F(ImportThroughRun, SummaryOfAFirstImportCountsEveryFileAndTagItStored) {
    runImport();
    const ImportSummary& summary = stlFileGrab.lastSummary();
    EXPECT_EQ(summary.addedFiles, rows(library, "SELECT * FROM Files").size());
    // The empty name is left out of the expected count because the summary does not count it.
    EXPECT_EQ(summary.newTags, rows(library, "SELECT * FROM Tags WHERE TagName <> ''").size())
        << "the empty name every location starts with is no tag to count";
    EXPECT_EQ(summary.knownFiles, 0u);
    EXPECT_EQ(summary.skippedEntries, 0u);
}

// A second import of the tree after a new file, a new folder and two names that are not
// UTF-8 (a file, and a folder with a model in it) were added.
TEST_F(ImportThroughRun, SummaryCountsNewKnownAndSkippedEntries) {
    runImport();
    const std::size_t filesBefore = rows(library, "SELECT * FROM Files").size();
    const std::size_t tagsBefore = rows(library, "SELECT * FROM Tags").size();
    // A new file in a new folder, a new file in a known folder, and two entries whose names hold
    // bytes that never occur in UTF-8.
    folder.write("Models/Vases/Tall/tall.obj", "model");
    folder.write("Models/Vases/short.stl", "model");
    folder.write("Models/Dragons/bad\xff.stl", "model");
    folder.write("Models/Odd\xfe/inside.stl", "model");
    std::vector<std::string> errors;
    runImport(&errors);
    const ImportSummary& summary = stlFileGrab.lastSummary();
    EXPECT_EQ(summary.addedFiles, 2u);
    EXPECT_EQ(summary.addedFiles, rows(library, "SELECT * FROM Files").size() - filesBefore);
    EXPECT_EQ(summary.newTags, 1u) << "Tall is the only new folder";
    // The empty tag is there since the first run, so here the plain difference of the row counts
    // is right without a filter.
    EXPECT_EQ(summary.newTags, rows(library, "SELECT * FROM Tags").size() - tagsBefore);
    EXPECT_EQ(summary.knownFiles, filesBefore);
    // The folder with the bad name counts as one entry. The model inside it is not counted on its
    // own, or this would be 3.
    EXPECT_EQ(summary.skippedEntries, 2u);
    const auto skippedLines =
        std::count_if(errors.begin(), errors.end(), [](const std::string& line) {
            // rfind with position 0 can match only at the start of the line, so this tests for the
            // prefix.
            return line.rfind("Skipping a path that is not valid UTF-8: ", 0) == 0;
        });
    EXPECT_EQ(skippedLines, 2);
    EXPECT_EQ(importSummaryText(summary),
              "Imported " + (folder / "Models").string() + "\nAdded 2 files and 1 new tags. " +
                  std::to_string(filesBefore) +
                  " files were in the library already; 2 were skipped.");
    // Each skipped entry by its path, with its reason.
    ASSERT_EQ(summary.skipped.size(), 2u);
    std::vector<std::string> skippedPaths;
    for (const SkippedPath& skipped : summary.skipped) {
        skippedPaths.push_back(skipped.path);
        EXPECT_EQ(skipped.reason, "its name is not valid UTF-8");
    }
    // Sorted because the order in which a folder's entries are walked is not fixed.
    std::sort(skippedPaths.begin(), skippedPaths.end());
    EXPECT_EQ(skippedPaths,
              (std::vector<std::string>{(folder / "Models/Dragons/bad\xff.stl").string(),
                                        (folder / "Models/Odd\xfe").string()}));
}

// Names that are not UTF-8, one of them beside the name it would decode to with U+FFFD, and a
// folder whose overlong "/" would otherwise make its file another path.
TEST_F(ImportThroughRun, NamesThatAreNotUtf8AreSkippedByNameAndNeverStoredAsAnotherPath) {
    const std::string models = (folder / "Models").string();
    // These three bytes are the valid UTF-8 form of U+FFFD, so this name is well formed and must
    // be stored. A lenient decoder would turn the first ill-formed name below into the same text.
    const std::string replaced = "gr\xEF\xBF\xBDn.stl";
    // A lone byte, an overlong form of '/', and an encoded surrogate. The second literal is split
    // after \xAF because a hex escape takes in every hex digit that follows, and the D of Dragons
    // is one.
    const std::vector<std::string> illFormed = {"Models/gr\xFCn.stl",
                                                "Models/Odd\xC0\xAF"
                                                "Dragons",
                                                "Models/sur\xED\xA0\x80.stl"};
    folder.write("Models/" + replaced, "model");
    folder.write(illFormed[0], "model");
    // Decoded leniently, this path would read Models/Odd/Dragons/red_dragon.stl, a location that
    // does not exist.
    folder.write(illFormed[1] + "/red_dragon.stl", "model");
    folder.write(illFormed[2], "model");
    std::vector<std::string> errors;
    runImport(&errors);

    std::set<std::string> skippedLines;
    for (const std::string& line : errors) {
        if (line.rfind("Skipping a path that is not valid UTF-8: ", 0) == 0) {
            skippedLines.insert(line);
        }
    }
    std::set<std::string> expectedLines;
    for (const std::string& path : illFormed) {
        expectedLines.insert("Skipping a path that is not valid UTF-8: " +
                             (folder / path).string());
    }
    // The ill-formed folder is reported by its own path, without the file in it. A set would hide
    // a repeated line, so the count of 3 is checked as well.
    EXPECT_EQ(skippedLines, expectedLines);
    EXPECT_EQ(stlFileGrab.lastSummary().skippedEntries, 3u);
    EXPECT_EQ(rows(library, "SELECT FileName, FileLocation FROM Files"),
              (std::multiset<std::string>{"red_dragon.stl|" + models + "/Dragons/red_dragon.stl",
                                          "wing.STL|" + models + "/Dragons/Wings/wing.STL",
                                          "Bob's vase.obj|" + models + "/Vases/Bob's vase.obj",
                                          "gear.obj|" + models + "/Mechanical/Gears/gear.obj",
                                          replaced + "|" + models + "/" + replaced}));
    // Folder names become tags, so the tag table must not hold any piece of the skipped paths
    // either.
    for (const std::string& tag : rows(library, "SELECT TagName FROM Tags")) {
        EXPECT_TRUE(isValidUtf8(tag)) << tag;
    }
}

}  // namespace
