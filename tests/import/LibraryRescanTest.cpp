/*
 * Checks what a rescan does to the library database after model files on disk have moved, been
 * copied, vanished, come back or appeared. The fixture writes four small STL files to a temporary
 * folder, imports them, tags two by hand and measures them, so a test starts with rows, links and
 * facts in place. A test then changes the tree, runs the rescan and compares the database, read
 * with SQL, and the rescan's summary with what it expects. Import and rescan work on the library
 * opened through the global databaseCalls, so a library must be opened before either runs. The
 * last test does without the fixture and opens libraries of an older schema.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/DatabaseCalls.h"
#include "import/FileIterator.h"
#include "import/LibraryRescan.h"
#include "import/RunSTLGrab.h"
#include "platform/Platform.h"
#include "support/LibraryFile.h"
#include "support/ModelFiles.h"
#include "support/TestSupport.h"
#include "work/LibraryMeasuring.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::plateStl;
using testing_support::readFile;
using testing_support::TemporaryFolder;
using testing_support::WorkingDirectory;

class Rescan : public ::testing::Test {
protected:
    void SetUp() override {
        // Each plate gets its own number so that the four files differ in content. A moved file is
        // then recognisable by its fingerprint alone; tests that need two files of one content
        // copy a file or write the same plate twice.
        folder.write("Models/Dragons/dragon.stl", plateStl(10));
        folder.write("Models/Vases/vase.stl", plateStl(20));
        folder.write("Models/Gears/gear.stl", plateStl(30));
        folder.write("Models/Keep/keep.stl", plateStl(40));
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        // The order is fixed: the import needs an open library, the hand-made tag needs the
        // imported locations, and measuring needs the file rows. A failed ASSERT in SetUp makes
        // gtest skip the test body.
        ASSERT_EQ(databaseCalls->openDatabase(library.string()), 0);
        stlFileGrab.run(utf8ToWide(models().string()));
        // Only the dragon and the vase get a tag that no folder name explains, so a test can tell
        // a kept hand-made tag from a folder tag derived again from the path.
        ASSERT_EQ(databaseCalls->saveFileTagsOfLocations(
                      u"favourite", {at("Dragons/dragon.stl"), at("Vases/vase.stl")}),
                  0);
        measureEveryFile();
    }

    fs::path models() const { return folder / "Models"; }
    std::string at(const std::string& below) const { return (models() / below).string(); }

    // The facts the background measuring would write, measured now by the real loader.
    void measureEveryFile() {
        // ASSERT macros return without a value, so this function has to stay void.
        std::vector<ModelFactsRow> rows;
        for (const FileFactsState& file : databaseCalls->filesWithFactsState()) {
            ModelFactsRow row = measureFileNow(loaderProgramPath(), file.location);
            // The measuring is handed just a location, so the row is tied to its file here, and
            // size and time are read from the file as it is now.
            row.fileUid = file.fileUid;
            platform::fileSizeAndTime(file.location, row.fileSize, row.fileTime);
            ASSERT_FALSE(row.fingerprint.empty()) << file.location << ": " << row.problem;
            rows.push_back(row);
        }
        ASSERT_EQ(databaseCalls->writeModelFacts(rows), rows.size());
    }

    // Rows are joined with ';', so comparing with a single value also checks that there is just
    // one row: two missing files would read like "3;4" and not equal "3". No row at all gives an
    // empty string.
    std::string query(const std::string& sql) const {
        const std::vector<std::string> found = testing_support::queryRows(library, sql);
        std::string joined;
        for (const std::string& row : found) {
            joined += (joined.empty() ? "" : ";") + row;
        }
        return joined;
    }
    // Gives an empty string when no row has this location. The location is bound as a parameter,
    // so quotes in a path do no harm.
    std::string uidAt(const std::string& location) const {
        const std::vector<std::string> found = testing_support::queryRows(
            library, "SELECT FileUID FROM Files WHERE FileLocation = ?", {location});
        return found.empty() ? std::string() : found.front();
    }
    // The uid is pasted into the SQL as text, so it must not be the empty string uidAt gives for
    // an unknown location; that would leave the condition without a value.
    std::set<std::string> tagsOf(const std::string& fileUid) const {
        const std::vector<std::string> found = testing_support::queryRows(
            library,
            "SELECT TagName FROM FileTagIntersection JOIN Tags USING (TagUID) WHERE "
            "FileUID = " +
                fileUid);
        return std::set<std::string>(found.begin(), found.end());
    }
    // Everything the library holds, to compare before and after.
    std::string dump() const {
        // Ordering by key makes two dumps of equal tables equal as text. Of the facts only the
        // fingerprint is compared, and ImportRoots is not part of the dump.
        return query("SELECT * FROM Files ORDER BY FileUID") + "|" +
               query("SELECT * FROM Tags ORDER BY TagUID") + "|" +
               query("SELECT * FROM FileTagIntersection ORDER BY FileUID, TagUID") + "|" +
               query("SELECT FileUID, Fingerprint FROM ModelFacts ORDER BY FileUID") + "|" +
               query("SELECT * FROM MissingFiles ORDER BY FileUID");
    }

    // Takes the stop callback first, while run takes the progress callback first. The outcome is
    // returned and the counts are read afterwards from rescanner.lastSummary().
    RescanOutcome rescan(const ImportStop& stop = ImportStop(),
                         const ImportProgress& progress = ImportProgress()) {
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        return rescanner.run(progress, stop);
    }

    // Declaration order matters: workingDirectory and library are initialised from folder, and
    // members are destroyed in reverse, so the working directory object goes before the folder
    // does.
    TemporaryFolder folder;
    WorkingDirectory workingDirectory{folder.path()};
    fs::path library = folder / "library.db";
    // The rescan gets its fingerprints of files on disk through this function, so the tests need
    // no background measuring.
    LibraryRescan rescanner{fingerprintMeasuredNow};
};

TEST_F(Rescan, AnImportRemembersItsTopFolder) {
    EXPECT_EQ(query("SELECT Location FROM ImportRoots"), models().string());
    EXPECT_EQ(databaseCalls->getImportRoots(), std::vector<std::string>{models().string()});
    EXPECT_NE(query("SELECT LastImport FROM ImportRoots"), "");
}

TEST_F(Rescan, MovedAndRenamedFilesKeepTheirRowsHandMadeTagsAndFacts) {
    // The uids are read before the files move, because afterwards the old locations should no
    // longer lead to any row.
    const std::string dragon = uidAt(at("Dragons/dragon.stl"));
    const std::string vase = uidAt(at("Vases/vase.stl"));
    const std::string dragonFacts =
        query("SELECT Fingerprint FROM ModelFacts WHERE FileUID = " + dragon);
    fs::create_directories(models() / "Creatures");
    // The two kinds of move: the dragon changes its folder and keeps its name, the vase keeps its
    // folder and changes its name.
    fs::rename(at("Dragons/dragon.stl"), at("Creatures/dragon.stl"));
    fs::rename(at("Vases/vase.stl"), at("Vases/tall vase.stl"));

    ASSERT_EQ(rescan(), RescanOutcome::Finished);

    EXPECT_EQ(uidAt(at("Creatures/dragon.stl")), dragon);
    EXPECT_EQ(uidAt(at("Vases/tall vase.stl")), vase);
    EXPECT_EQ(query("SELECT FileName FROM Files WHERE FileUID = " + vase), "tall vase.stl");
    // Dragons/dragon.stl had the folder tags Models and Dragons; at Creatures/dragon.stl it should
    // have Models and Creatures, with the hand-made favourite untouched.
    const std::set<std::string> dragonTags = tagsOf(dragon);
    EXPECT_EQ(dragonTags.count("favourite"), 1u);
    EXPECT_EQ(dragonTags.count("Creatures"), 1u);
    EXPECT_EQ(dragonTags.count("Models"), 1u);
    EXPECT_EQ(dragonTags.count("Dragons"), 0u) << "the old folder's tag goes";
    EXPECT_EQ(query("SELECT count(*) FROM Tags WHERE TagName = 'Dragons'"), "0")
        << "a folder tag that no file carries any more is no tag";
    EXPECT_EQ(query("SELECT count(*) FROM Tags WHERE TagName = 'Vases'"), "1");
    EXPECT_EQ(tagsOf(vase).count("favourite"), 1u);
    EXPECT_EQ(tagsOf(vase).count("Vases"), 1u);
    EXPECT_EQ(query("SELECT Fingerprint FROM ModelFacts WHERE FileUID = " + dragon), dragonFacts);
    EXPECT_EQ(query("SELECT count(*) FROM Files"), "4");
    EXPECT_EQ(query("SELECT count(*) FROM MissingFiles"), "0");
    // Four files in all: the dragon and the vase moved, the gear and the keep unchanged.
    const RescanSummary& summary = rescanner.lastSummary();
    EXPECT_EQ(summary.movedFiles, 2u);
    EXPECT_EQ(summary.addedFiles, 0u);
    EXPECT_EQ(summary.missingFiles, 0u);
    EXPECT_EQ(summary.unchangedFiles, 2u);
    EXPECT_NE(rescanSummaryText(summary).find("2 moved or renamed"), std::string::npos);
}

TEST_F(Rescan, AMovedFileBelowARenamedFolderTakesTheFolderTagsNewName) {
    const std::string gear = uidAt(at("Gears/gear.stl"));
    CapturedStream errors(std::cerr);
    ASSERT_EQ(databaseCalls->renameTag("Gears", "Cogs"), 0);
    // Without this check the last expectation would prove nothing, since an undo that was never
    // possible would pass it as well.
    ASSERT_TRUE(databaseCalls->canUndoTagChange());
    fs::create_directories(models() / "Gears/Spur");
    fs::rename(at("Gears/gear.stl"), at("Gears/Spur/gear.stl"));

    ASSERT_EQ(rescan(), RescanOutcome::Finished);

    EXPECT_EQ(uidAt(at("Gears/Spur/gear.stl")), gear);
    // The folder on disk is still called Gears, but its tag is now Cogs. The new path Gears/Spur
    // must therefore give Cogs and Spur, and must not bring a tag named Gears back.
    const std::set<std::string> gearTags = tagsOf(gear);
    EXPECT_EQ(gearTags.count("Cogs"), 1u);
    EXPECT_EQ(gearTags.count("Spur"), 1u);
    EXPECT_EQ(gearTags.count("Gears"), 0u);
    EXPECT_EQ(query("SELECT count(*) FROM Tags WHERE TagName = 'Gears'"), "0");
    // The rescan changed the links the rename's undo would write back.
    EXPECT_FALSE(databaseCalls->canUndoTagChange());
}

TEST_F(Rescan, ACopyLeftInPlaceKeepsItsRowAndTheNewCopyIsANewFile) {
    const std::string gear = uidAt(at("Gears/gear.stl"));
    fs::create_directories(models() / "Spare");
    fs::copy_file(at("Gears/gear.stl"), at("Spare/gear.stl"));

    ASSERT_EQ(rescan(), RescanOutcome::Finished);

    EXPECT_EQ(uidAt(at("Gears/gear.stl")), gear);
    const std::string copy = uidAt(at("Spare/gear.stl"));
    // An ASSERT, because tagsOf below needs a real uid in its SQL.
    ASSERT_NE(copy, "");
    EXPECT_NE(copy, gear);
    EXPECT_EQ(tagsOf(copy).count("Spare"), 1u);
    EXPECT_EQ(tagsOf(copy).count("Gears"), 0u);
    // The original still lies at its location, so equal content alone must not count as a move:
    // four files unchanged, one added.
    EXPECT_EQ(rescanner.lastSummary().addedFiles, 1u);
    EXPECT_EQ(rescanner.lastSummary().movedFiles, 0u);
    EXPECT_EQ(rescanner.lastSummary().unchangedFiles, 4u);
}

TEST_F(Rescan, OfTwoCopiesOfAMovedFileOneTakesItsRowAndTheOtherIsNew) {
    const std::string gear = uidAt(at("Gears/gear.stl"));
    fs::create_directories(models() / "A");
    fs::create_directories(models() / "B");
    // The copy comes before the rename, while the original is still there. Afterwards the old
    // location is empty and two files of its content compete for one row.
    fs::copy_file(at("Gears/gear.stl"), at("A/gear.stl"));
    fs::rename(at("Gears/gear.stl"), at("B/gear.stl"));

    ASSERT_EQ(rescan(), RescanOutcome::Finished);

    const std::string first = uidAt(at("A/gear.stl"));
    const std::string second = uidAt(at("B/gear.stl"));
    // Both sides are bools, so != is an exclusive or: exactly one of the two files has the old
    // uid, and the test leaves open which. The other makes the fifth row.
    EXPECT_TRUE((first == gear) != (second == gear)) << first << " " << second;
    EXPECT_EQ(query("SELECT count(*) FROM Files"), "5");
    EXPECT_EQ(rescanner.lastSummary().movedFiles, 1u);
    EXPECT_EQ(rescanner.lastSummary().addedFiles, 1u);
}

TEST_F(Rescan, OfTwoFilesOfOneContentTheOneRenamedInItsFolderKeepsItsRow) {
    // Both files have the same content, so the fingerprint alone cannot tell their rows apart.
    folder.write("Models/Parts/first.stl", plateStl(70));
    folder.write("Models/Spares/second.stl", plateStl(70));
    {
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        stlFileGrab.run(utf8ToWide(models().string()));
    }
    // The two new files need fingerprints in the library before one of them vanishes, as a file
    // that is gone can no longer be measured.
    measureEveryFile();
    // The file of the lower FileUID, which a match in FileUID order would give the row, goes.
    std::string gone = "Parts/first.stl";
    std::string renamed = "Spares/second.stl";
    // The test does not rely on the order in which the import numbers the files. The uids are
    // compared as numbers because as text "10" would come before "9".
    if (std::stoll(uidAt(at(gone))) > std::stoll(uidAt(at(renamed)))) {
        std::swap(gone, renamed);
    }
    const std::string goneUid = uidAt(at(gone));
    const std::string renamedUid = uidAt(at(renamed));
    // Keeps the folder and changes just the name: Spares/second.stl becomes Spares/renamed.stl, or
    // Parts/first.stl becomes Parts/renamed.stl after a swap.
    const std::string newName = fs::path(renamed).parent_path().string() + "/renamed.stl";
    // Now two rows have lost their file and one file of that content is new. The row from the same
    // folder must get it, and the other must be marked missing.
    fs::remove(at(gone));
    fs::rename(at(renamed), at(newName));

    ASSERT_EQ(rescan(), RescanOutcome::Finished);

    EXPECT_EQ(uidAt(at(newName)), renamedUid);
    EXPECT_EQ(query("SELECT FileUID FROM MissingFiles"), goneUid);
}

TEST_F(Rescan, AFileFoundNowhereIsMarkedMissingWithItsTagsUntilItComesBack) {
    const std::string keep = uidAt(at("Keep/keep.stl"));
    ASSERT_EQ(databaseCalls->saveFileTagsOfLocations(u"mine", {at("Keep/keep.stl")}), 0);
    // Kept so that the file can come back later with the same bytes.
    const std::string bytes = readFile(at("Keep/keep.stl"));
    fs::remove(at("Keep/keep.stl"));

    ASSERT_EQ(rescan(), RescanOutcome::Finished);
    // The row and its tags stay; the file is merely listed in MissingFiles under its old uid.
    EXPECT_EQ(query("SELECT FileUID FROM MissingFiles"), keep);
    EXPECT_EQ(tagsOf(keep).count("mine"), 1u);
    EXPECT_EQ(tagsOf(keep).count("Keep"), 1u);
    EXPECT_EQ(rescanner.lastSummary().missingFiles, 1u);
    EXPECT_EQ(rescanner.lastSummary().unchangedFiles, 3u);
    const FileList missing = databaseCalls->getMissingFiles();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].second, at("Keep/keep.stl"));

    testing_support::writeBytes(at("Keep/keep.stl"), bytes);
    ASSERT_EQ(rescan(), RescanOutcome::Finished);
    EXPECT_EQ(query("SELECT count(*) FROM MissingFiles"), "0");
    EXPECT_EQ(uidAt(at("Keep/keep.stl")), keep);
    // A file that has come back to its old location counts twice in the summary, as found again
    // and among the four unchanged.
    EXPECT_EQ(rescanner.lastSummary().foundAgain, 1u);
    EXPECT_EQ(rescanner.lastSummary().unchangedFiles, 4u);
}

TEST_F(Rescan, ATopFolderThatCannotBeReadMarksNothingBelowItMissing) {
    folder.write("Drive/Prints/part.stl", plateStl(50));
    {
        CapturedStream output(std::cout);
        // Importing a second tree gives the library a second top folder, which can then fail on
        // its own while Models stays readable.
        stlFileGrab.run(utf8ToWide((folder / "Drive").string()));
    }
    const std::string part = uidAt((folder / "Drive/Prints/part.stl").string());
    ASSERT_NE(part, "");
    // The drive unplugged: its folder is gone, its files with it.
    fs::rename(folder / "Drive", folder / "Unplugged");
    // The counterpart below the readable folder: this file must be marked missing, which shows
    // that the rescan still does its work for the other top folder.
    fs::remove(at("Keep/keep.stl"));

    ASSERT_EQ(rescan(), RescanOutcome::Finished);

    EXPECT_EQ(query("SELECT FileUID FROM MissingFiles"), uidAt(at("Keep/keep.stl")));
    EXPECT_EQ(uidAt((folder / "Drive/Prints/part.stl").string()), part);
    const RescanSummary& summary = rescanner.lastSummary();
    EXPECT_EQ(summary.unreadableRoots, std::vector<std::string>{(folder / "Drive").string()});
    // The part below Drive is counted as not looked at, which is neither missing nor unchanged.
    EXPECT_EQ(summary.notLookedAt, 1u);
    EXPECT_EQ(summary.missingFiles, 1u);
    EXPECT_NE(rescanSummaryText(summary).find("Could not read " + (folder / "Drive").string()),
              std::string::npos);
}

TEST_F(Rescan, CancelLeavesTheLibraryAsItWas) {
    // Taken before the tree changes. The changes below then give the rescan a moved, a missing and
    // a new file, so there is something of each kind it could have written.
    const std::string before = dump();
    fs::rename(at("Dragons/dragon.stl"), at("Keep/dragon.stl"));
    fs::remove(at("Gears/gear.stl"));
    folder.write("Models/New/new.stl", plateStl(60));
    bool writing = false;
    // Both callbacks share the flag by reference. Stop answers false until the progress reports
    // the Writing stage and true from then on, so the cancel comes when the walk and the matching
    // are already done. The || keeps the flag set whatever stage is reported later.
    const RescanOutcome outcome = rescan([&writing]() { return writing; },
                                         [&writing](ImportStage stage, std::size_t, std::size_t) {
                                             writing = writing || stage == ImportStage::Writing;
                                         });
    EXPECT_EQ(outcome, RescanOutcome::Cancelled);
    EXPECT_EQ(dump(), before);
}

TEST_F(Rescan, NewFilesAreImportedAsRunFileLoaderImportsThem) {
    folder.write("Models/New/Deep/new.stl", plateStl(60));
    folder.write("Models/New/notes.txt", "not a model");
    ASSERT_EQ(rescan(), RescanOutcome::Finished);
    const std::string added = uidAt(at("New/Deep/new.stl"));
    ASSERT_NE(added, "");
    EXPECT_EQ(tagsOf(added).count("New"), 1u);
    EXPECT_EQ(tagsOf(added).count("Deep"), 1u);
    // The four files of the fixture and new.stl; the text file gets no row.
    EXPECT_EQ(query("SELECT count(*) FROM Files"), "5");
    EXPECT_EQ(rescanner.lastSummary().addedFiles, 1u);
}

TEST_F(Rescan, RemovingFilesTakesTheirRowsLinksAndFactsButNeverTheFiles) {
    const std::string vase = uidAt(at("Vases/vase.stl"));
    const std::string vaseBytes = readFile(at("Vases/vase.stl"));
    fs::remove(at("Keep/keep.stl"));
    ASSERT_EQ(rescan(), RescanOutcome::Finished);
    const std::vector<std::int64_t> missing = databaseCalls->getMissingFileUids();
    ASSERT_EQ(missing.size(), 1u);

    // One file that is gone from disk and one that is still there, so that removing covers both
    // cases.
    std::vector<std::int64_t> removed = missing;
    removed.push_back(std::stoll(vase));
    EXPECT_EQ(databaseCalls->removeFilesFromLibrary(removed), std::optional<std::size_t>(2));

    EXPECT_EQ(query("SELECT count(*) FROM Files"), "2");
    // Rows left behind in these tables would refer to uids that Files no longer has.
    for (const std::string table : {"FileTagIntersection", "ModelFacts", "MissingFiles"}) {
        EXPECT_EQ(query("SELECT count(*) FROM " + table + " WHERE FileUID IN (" + vase + ", " +
                        std::to_string(missing[0]) + ")"),
                  "0")
            << table;
    }
    // Removing the vase from the library must leave its file on disk as it was, byte for byte.
    EXPECT_EQ(readFile(at("Vases/vase.stl")), vaseBytes);
    EXPECT_EQ(uidAt(at("Dragons/dragon.stl")).empty(), false);
    EXPECT_EQ(tagsOf(uidAt(at("Dragons/dragon.stl"))).count("favourite"), 1u);
}

TEST_F(Rescan, ALibraryThatRemembersNoFolderLooksForEachFileAtItsLocation) {
    // Puts the library in the state of one that was filled without a record of its top folders.
    testing_support::executeSql(library, "DELETE FROM ImportRoots");
    fs::remove(at("Keep/keep.stl"));
    folder.write("Models/New/new.stl", plateStl(60));

    ASSERT_EQ(rescan(), RescanOutcome::Finished);

    EXPECT_EQ(query("SELECT FileUID FROM MissingFiles"), uidAt(at("Keep/keep.stl")));
    EXPECT_EQ(uidAt(at("New/new.stl")), "") << "no folder is walked";
    // The dragon, the vase and the gear are found at their stored locations; the missing file is
    // noticed in the same way, without a walk.
    EXPECT_EQ(rescanner.lastSummary().unchangedFiles, 3u);
    EXPECT_NE(rescanSummaryText(rescanner.lastSummary()).find(kNoImportRootsText),
              std::string::npos);
}

TEST(RescanSchema, ALibraryWithoutTheNewTablesGainsThemAndAReadOnlyOneOpensUnchanged) {
    TemporaryFolder folder;
    const fs::path older = folder / "older.db";
    // The older schema: these three tables, without ImportRoots, MissingFiles or ModelFacts.
    testing_support::executeSql(
        older,
        "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation "
        "VARCHAR); CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR); CREATE TABLE "
        "FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, TagUID));");
    // Copied before the older library is opened, so the copy still has the old schema when it is
    // made read-only.
    fs::copy_file(older, folder / "readonly.db");
    fs::permissions(folder / "readonly.db", fs::perms::owner_read | fs::perms::group_read);
    const std::string readOnlyBefore = readFile(folder / "readonly.db");
    {
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        ASSERT_EQ(databaseCalls->openExistingDatabase(older.string()), 0);
        ASSERT_EQ(databaseCalls->openExistingDatabase((folder / "readonly.db").string()), 0);
        // These calls follow the opening of the read-only copy, which cannot gain the tables. They
        // must answer with empty lists and the outcome Done, not with an error.
        EXPECT_TRUE(databaseCalls->getImportRoots().empty());
        EXPECT_TRUE(databaseCalls->getMissingFiles().empty());
        EXPECT_EQ(databaseCalls->lastOutcome(), LibraryOutcome::Done);
    }
    const std::vector<std::string> tables = testing_support::queryRows(
        older, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    EXPECT_NE(std::find(tables.begin(), tables.end(), "ImportRoots"), tables.end());
    EXPECT_NE(std::find(tables.begin(), tables.end(), "MissingFiles"), tables.end());
    // table_info gives one row per column, so 3 means that Files still has just FileUID, FileName
    // and FileLocation.
    EXPECT_EQ(testing_support::queryRows(older, "PRAGMA table_info(Files)").size(), 3u);
    EXPECT_EQ(readFile(folder / "readonly.db"), readOnlyBefore);
}

}  // namespace
