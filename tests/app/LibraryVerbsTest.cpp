/*
 * Runs the built program as a separate process with its command line verbs and checks exit status,
 * both output streams and the library file left behind. The fixture imports a small tree of models
 * first, so the tests begin with a library that the program itself made. The tests then change
 * files on disk or rows in the database, run a verb, and read the result back through queries of
 * their own. Files are named relative to the tree's folder, while the library stores absolute
 * paths, and at() turns the one into the other.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LibraryFile.h"
#include "support/LibraryLock.h"
#include "support/ModelFactsRows.h"
#include "support/ModelFiles.h"
#include "support/TestSupport.h"
#include "work/LibraryMeasuring.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LibraryLock;
using testing_support::plateStl;
using testing_support::ProcessResult;
using testing_support::queryRows;
using testing_support::runProgram;
using testing_support::TemporaryFolder;

// The newline at the end of the text adds no empty line, so the number of lines is the number the
// program printed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A tree of models imported into a library by the program itself, run with no display and a
// home of its own; the program runs in the tree's folder, so that relative paths name its files.
class LibraryVerbs : public ::testing::Test {
protected:
    // The plates differ in size and so in content, except for red.stl and red-copy.stl, which are
    // made alike to serve as duplicates. The import is asserted because the tests build on its
    // rows.
    void SetUp() override {
        folder.write("Models/Cars/red.stl", plateStl(10));
        folder.write("Models/Cars/blue.stl", plateStl(20));
        folder.write("Models/Boats/yacht.stl", plateStl(30));
        folder.write("Models/Boats/Dinghy.stl", plateStl(40));
        folder.write("Models/Spare/red-copy.stl", plateStl(10));
        const ProcessResult imported = run({"import", library.string(), "Models"});
        ASSERT_EQ(imported.exitStatus, 0) << imported.standardError;
        importOutput = imported.standardOutput;
    }

    // Home, settings and state lie in a second folder, outside the tree that is imported, so the
    // user's own settings play no part and nothing the program writes there gets among the models.
    ProcessResult run(const std::vector<std::string>& arguments) const {
        return runProgram(
            MESHKEEP_PROGRAM_PATH, folder.path(), arguments,
            {"HOME=" + (home / "home").string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
             "XDG_STATE_HOME=" + (home / "state").string(), "DISPLAY"});
    }

    // Gives the absolute path, in the form FileLocation stores it and the program prints it.
    std::string at(const std::string& below) const { return (folder / "Models" / below).string(); }
    // Yields an empty string when no row has that location, so a comparison with a known UID fails
    // instead of the test crashing.
    std::string uidAt(const std::string& below) const {
        const std::vector<std::string> found =
            queryRows(library, "SELECT FileUID FROM Files WHERE FileLocation = ?", {at(below)});
        return found.empty() ? std::string() : found.front();
    }
    // stoll throws on the empty string that uidAt gives for an unknown file, so this is for files
    // that are in the library.
    std::int64_t uidNumberAt(const std::string& below) const { return std::stoll(uidAt(below)); }
    // A set, so order does not matter and a tag linked twice looks like one; a test for duplicate
    // links has to count rows instead.
    std::set<std::string> tagsAt(const std::string& below) const {
        const std::vector<std::string> found =
            queryRows(library,
                      "SELECT TagName FROM Tags JOIN FileTagIntersection USING (TagUID) "
                      "WHERE FileUID = ?",
                      {uidAt(below)});
        return std::set<std::string>(found.begin(), found.end());
    }
    std::size_t linkCount() const {
        // COUNT(*) gives one row even for an empty table, so front() has something to read.
        return std::stoul(queryRows(library, "SELECT COUNT(*) FROM FileTagIntersection").front());
    }

    TemporaryFolder folder;
    TemporaryFolder home;
    // Initialised from folder, so it must stay declared after it: members are built in the order
    // of declaration.
    fs::path library = folder / "library.db";
    std::string importOutput;
};

TEST_F(LibraryVerbs, ImportCreatesTheLibraryAndSummarisesAsTheWindowDoes) {
    const std::vector<std::string> lines = linesOf(importOutput);
    ASSERT_EQ(lines.size(), 3u) << importOutput;
    EXPECT_EQ(lines[0], "Created the library " + library.string());
    EXPECT_EQ(lines[1], "Imported " + (folder / "Models").string());
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // the text. The number of new tags is left open.
    EXPECT_EQ(lines[2].rfind("Added 5 files and ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("0 files were in the library already; 0 were skipped."),
              std::string::npos);
    EXPECT_EQ(tagsAt("Cars/red.stl").count("Cars"), 1u);

    // The slash at the end must not make a second import root: the query below finds one row,
    // stored without the slash.
    const ProcessResult again = run({"import", library.string(), "Models/"});
    EXPECT_EQ(again.exitStatus, 0);
    // On this run the library exists, so the line about its creation is gone and the summary has
    // moved from index 2 to index 1.
    EXPECT_EQ(linesOf(again.standardOutput).at(1),
              "Added 0 files and 0 new tags. 5 files were in the library already; 0 were "
              "skipped.");
    EXPECT_EQ(queryRows(library, "SELECT Location FROM ImportRoots"),
              std::vector<std::string>{(folder / "Models").string()});

    const ProcessResult noFolder = run({"import", library.string(), "Nowhere"});
    EXPECT_EQ(noFolder.exitStatus, 1);
    EXPECT_NE(noFolder.standardError.find("meshkeep: Nowhere: no such folder\n"),
              std::string::npos);
    // Errors go to the error stream alone, so a script reading the output gets nothing from a
    // failed run.
    EXPECT_EQ(noFolder.standardOutput, "");
}

TEST_F(LibraryVerbs, RescanSummarisesAndMarksADeletedFileMissing) {
    // Measured as the window's measuring would have, so that the moved file is known by content.
    const ModelFactsRow yacht = measureFileNow(loaderProgramPath(), at("Boats/yacht.stl"));
    // Without a fingerprint the moved file could not be recognised and the counts below would mean
    // nothing, so the test stops here.
    ASSERT_FALSE(yacht.fingerprint.empty()) << yacht.problem;
    testing_support::writeModelFacts(library, {{uidNumberAt("Boats/yacht.stl"), 30, 30, 2, 12,
                                                1800.0, yacht.fingerprint, std::nullopt}});
    // Gives the facts the file's true size. It is read from disk, so this has to happen before the
    // file is moved.
    testing_support::executeSql(library, "UPDATE ModelFacts SET FileSize = " +
                                             std::to_string(fs::file_size(at("Boats/yacht.stl"))) +
                                             " WHERE FileUID = " + uidAt("Boats/yacht.stl"));
    fs::remove(at("Boats/Dinghy.stl"));
    fs::create_directories(folder / "Models/Moved");
    fs::rename(at("Boats/yacht.stl"), at("Moved/yacht.stl"));
    // The file has moved already, but the library learns of it only in the rescan, so the row is
    // still found under the old location.
    const std::string yachtUid = uidAt("Boats/yacht.stl");
    const ProcessResult rescanned = run({"rescan", library.string()});
    EXPECT_EQ(rescanned.exitStatus, 0) << rescanned.standardError;
    // The five files add up: the yacht moved, the dinghy missing, and the three others unchanged.
    // The yacht must not also count as an added and a missing file.
    EXPECT_EQ(rescanned.standardOutput,
              "Rescanned 1 folder\nAdded 0 files, 1 moved or renamed, 1 marked missing, 3 "
              "unchanged.\n");
    EXPECT_EQ(uidAt("Moved/yacht.stl"), yachtUid);
    const ProcessResult missing = run({"find", library.string(), "--missing"});
    EXPECT_EQ(missing.standardOutput, at("Boats/Dinghy.stl") + "\n");
}

TEST_F(LibraryVerbs, AFileMovedInALibraryKeptFromTheShellKeepsItsRowAndHandMadeTags) {
    // The import measured its files, as the window's background measuring would.
    EXPECT_EQ(queryRows(library, "SELECT COUNT(*) FROM ModelFacts WHERE Fingerprint IS NOT NULL"),
              std::vector<std::string>{"5"});
    // A tag given by hand exists only in the library, so it would be lost if the moved file were
    // taken for a new one.
    ASSERT_EQ(run({"tag", library.string(), "Favourite", "Models/Boats/yacht.stl"}).exitStatus, 0);
    const std::string yachtUid = uidAt("Boats/yacht.stl");
    fs::create_directories(folder / "Models/Harbour");
    // Folder and name both change, so only the content can tell that it is the same file.
    fs::rename(at("Boats/yacht.stl"), at("Harbour/big yacht.stl"));

    const ProcessResult rescanned = run({"rescan", library.string()});
    EXPECT_EQ(rescanned.exitStatus, 0) << rescanned.standardError;
    EXPECT_NE(rescanned.standardOutput.find("1 moved or renamed, 0 marked missing"),
              std::string::npos)
        << rescanned.standardOutput;
    // The same UID means that the row was kept and given the new location. The hand-made tag stays
    // with it, while the folder tag Boats gives way to Harbour.
    EXPECT_EQ(uidAt("Harbour/big yacht.stl"), yachtUid);
    EXPECT_EQ(tagsAt("Harbour/big yacht.stl").count("Favourite"), 1u);
    EXPECT_EQ(tagsAt("Harbour/big yacht.stl").count("Harbour"), 1u);
    EXPECT_EQ(tagsAt("Harbour/big yacht.stl").count("Boats"), 0u);
}

TEST_F(LibraryVerbs, TagGivesEveryFileTheTagOrNoneWhenOneIsNotInTheLibrary) {
    const std::size_t linksBefore = linkCount();
    // The first file could be tagged and the second cannot. The verb must refuse both, so the good
    // file comes first to show that nothing was written before the bad one was met.
    const ProcessResult refused =
        run({"tag", library.string(), "Favourite", "Models/Cars/red.stl", "Models/nothing.stl"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.standardOutput, "");
    EXPECT_NE(refused.standardError.find("meshkeep: " + at("nothing.stl") +
                                         ": not in the library\nmeshkeep: nothing was changed\n"),
              std::string::npos)
        << refused.standardError;
    EXPECT_EQ(linkCount(), linksBefore);

    // The spaces around the tag are dropped, and the path with .. in it is resolved to the stored
    // location before the lookup.
    const ProcessResult tagged = run({"tag", library.string(), " Favourite ", "Models/Cars/red.stl",
                                      at("Boats/../Boats/yacht.stl")});
    EXPECT_EQ(tagged.exitStatus, 0) << tagged.standardError;
    EXPECT_EQ(tagged.standardOutput, at("Cars/red.stl") + ": tagged Favourite\n" +
                                         at("Boats/yacht.stl") + ": tagged Favourite\n");
    EXPECT_EQ(tagsAt("Cars/red.stl").count("Favourite"), 1u);
    EXPECT_EQ(tagsAt("Boats/yacht.stl").count("Favourite"), 1u);
    // One new link for each of the two files.
    EXPECT_EQ(linkCount(), linksBefore + 2);
}

TEST_F(LibraryVerbs, UntagTakesOffHandMadeTagsAndNeverAFolderTag) {
    ASSERT_EQ(
        run({"tag", library.string(), "Favourite", "Models/Cars/red.stl", "Models/Cars/blue.stl"})
            .exitStatus,
        0);
    // Cars comes from the folder the file lies in, so the verb refuses to take it off and the link
    // stays.
    const ProcessResult folderTag = run({"untag", library.string(), "Cars", "Models/Cars/red.stl"});
    EXPECT_EQ(folderTag.exitStatus, 1);
    EXPECT_NE(folderTag.standardError.find(
                  "meshkeep: " + at("Cars/red.stl") +
                  ": Cars is a folder tag of this file: it comes from its folder and cannot be "
                  "removed\n"),
              std::string::npos)
        << folderTag.standardError;
    EXPECT_EQ(tagsAt("Cars/red.stl").count("Cars"), 1u);

    // One file without the tag leaves it on the other.
    const ProcessResult notCarried = run(
        {"untag", library.string(), "Favourite", "Models/Cars/red.stl", "Models/Boats/yacht.stl"});
    EXPECT_EQ(notCarried.exitStatus, 1);
    EXPECT_NE(
        notCarried.standardError.find(at("Boats/yacht.stl") + ": does not carry the tag Favourite"),
        std::string::npos);
    EXPECT_EQ(tagsAt("Cars/red.stl").count("Favourite"), 1u);

    const ProcessResult untagged =
        run({"untag", library.string(), "Favourite", "Models/Cars/red.stl"});
    EXPECT_EQ(untagged.exitStatus, 0) << untagged.standardError;
    EXPECT_EQ(untagged.standardOutput, at("Cars/red.stl") + ": untagged Favourite\n");
    EXPECT_EQ(tagsAt("Cars/red.stl").count("Favourite"), 0u);
    EXPECT_EQ(tagsAt("Cars/red.stl").count("Cars"), 1u);
    // The blue car was not named, so the tag itself must live on and keep its other link.
    EXPECT_EQ(tagsAt("Cars/blue.stl").count("Favourite"), 1u);
}

// Before the merge red and blue carry Favourite, and red and yacht carry Favorite: four links on
// three files. Merging must leave three, as red may not be linked twice.
TEST_F(LibraryVerbs, RenameTagRenamesAndMergesWithoutDuplicateLinks) {
    ASSERT_EQ(
        run({"tag", library.string(), "Favourite", "Models/Cars/red.stl", "Models/Cars/blue.stl"})
            .exitStatus,
        0);
    ASSERT_EQ(
        run({"tag", library.string(), "Favorite", "Models/Cars/red.stl", "Models/Boats/yacht.stl"})
            .exitStatus,
        0);
    const ProcessResult merged = run({"rename-tag", library.string(), "Favorite", "Favourite"});
    EXPECT_EQ(merged.exitStatus, 0) << merged.standardError;
    EXPECT_EQ(merged.standardOutput, "Merged Favorite into Favourite\n");
    // Counts link rows, since tagsAt would hide a doubled link in its set.
    EXPECT_EQ(queryRows(library,
                        "SELECT COUNT(*) FROM FileTagIntersection JOIN Tags USING (TagUID) "
                        "WHERE TagName = 'Favourite'"),
              std::vector<std::string>{"3"});
    EXPECT_TRUE(queryRows(library, "SELECT 1 FROM Tags WHERE TagName = 'Favorite'").empty());

    // No tag is called Best yet, so this is a plain rename, and the message says Renamed where the
    // one above said Merged.
    const ProcessResult renamed = run({"rename-tag", library.string(), "Favourite", "Best"});
    EXPECT_EQ(renamed.exitStatus, 0);
    EXPECT_EQ(renamed.standardOutput, "Renamed Favourite to Best\n");
    EXPECT_EQ(tagsAt("Boats/yacht.stl").count("Best"), 1u);

    const ProcessResult unknown = run({"rename-tag", library.string(), "Nothing", "Best"});
    EXPECT_EQ(unknown.exitStatus, 1);
    EXPECT_NE(unknown.standardError.find("meshkeep: no tag is named Nothing\n"), std::string::npos);
}

// One search: the options that follow the library, and the files it should print, given below
// Models.
struct FindCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> files;
};

TEST_F(LibraryVerbs, FindFiltersMeanWhatTheWindowsFiltersMean) {
    ASSERT_EQ(
        run({"tag", library.string(), "Favourite", "Models/Cars/red.stl", "Models/Boats/yacht.stl"})
            .exitStatus,
        0);
    fs::remove(at("Boats/Dinghy.stl"));
    // The rescan notices that the dinghy is gone from disk and marks it missing; its row stays, so
    // searches still find it.
    ASSERT_EQ(run({"rescan", library.string()}).exitStatus, 0);
    // Red and its copy share a fingerprint; the dinghy was never measured.
    testing_support::writeModelFacts(
        library, {{uidNumberAt("Cars/red.stl"), 10, 10, 2, 12, 200.0, "same", std::nullopt},
                  {uidNumberAt("Spare/red-copy.stl"), 10, 10, 2, 12, 200.0, "same", std::nullopt},
                  {uidNumberAt("Cars/blue.stl"), 20, 20, 2, 12, 800.0, "blue", std::nullopt},
                  {uidNumberAt("Boats/yacht.stl"), 30, 30, 2, 12, 1800.0, "yacht", std::nullopt}});
    // The import measured the dinghy too, so its facts are deleted to make it a file without
    // measurements.
    testing_support::executeSql(
        library, "DELETE FROM ModelFacts WHERE FileUID = " + uidAt("Boats/Dinghy.stl"));
    // In the cases with --fits, 25x25x25 lets the plates of 10 and 20 through and keeps out the
    // one of 30. A file without facts is kept, as nothing shows that it does not fit. An excluded
    // tag beats the others: the red car carries Favourite and Cars, so excluding Cars leaves only
    // the yacht.
    const std::vector<FindCase> cases = {
        {"Everything",
         {},
         {"Cars/red.stl", "Cars/blue.stl", "Boats/yacht.stl", "Boats/Dinghy.stl",
          "Spare/red-copy.stl"}},
        {"OneTag", {"--tag", "Cars"}, {"Cars/red.stl", "Cars/blue.stl"}},
        {"AllTags", {"--tag", "Cars", "--tag", "Favourite"}, {"Cars/red.stl"}},
        {"AnyTag",
         {"--tag", "Cars", "--any", "--tag", "Favourite"},
         {"Cars/red.stl", "Cars/blue.stl", "Boats/yacht.stl"}},
        {"Excluded",
         {"--exclude", "Boats"},
         {"Cars/red.stl", "Cars/blue.stl", "Spare/red-copy.stl"}},
        {"TagLessExcluded", {"--tag", "Favourite", "--exclude", "Cars"}, {"Boats/yacht.stl"}},
        {"NameInAnyCase", {"--name", "RED"}, {"Cars/red.stl", "Spare/red-copy.stl"}},
        {"NameAndTag", {"--name", "red", "--tag", "Spare"}, {"Spare/red-copy.stl"}},
        {"FitsKeepsTheUnmeasured",
         {"--fits", "25x25x25"},
         {"Cars/red.stl", "Cars/blue.stl", "Spare/red-copy.stl", "Boats/Dinghy.stl"}},
        {"FitsWithTag", {"--fits", "25 x 25 x 25", "--tag", "Boats"}, {"Boats/Dinghy.stl"}},
        {"Missing", {"--missing"}, {"Boats/Dinghy.stl"}},
        {"MissingLessExcluded", {"--missing", "--exclude", "Boats"}, {}},
        {"Duplicates", {"--duplicates"}, {"Cars/red.stl", "Spare/red-copy.stl"}},
        {"DuplicatesWithTag", {"--duplicates", "--tag", "Spare"}, {"Spare/red-copy.stl"}},
        {"NoSuchTag", {"--tag", "Nothing"}, {}},
    };
    for (const FindCase& findCase : cases) {
        // The cases share the assertions below, so the trace adds the name of the case to a
        // failure.
        SCOPED_TRACE(findCase.name);
        std::vector<std::string> arguments = {"find", library.string()};
        arguments.insert(arguments.end(), findCase.options.begin(), findCase.options.end());
        const ProcessResult found = run(arguments);
        EXPECT_EQ(found.exitStatus, 0) << found.standardError;
        std::vector<std::string> expected;
        for (const std::string& file : findCase.files) {
            expected.push_back(at(file));
        }
        std::vector<std::string> printed = linesOf(found.standardOutput);
        // Both sides are sorted, as the test is about which files are found and not about their
        // order.
        std::sort(expected.begin(), expected.end());
        std::sort(printed.begin(), printed.end());
        EXPECT_EQ(printed, expected);
    }
}

TEST_F(LibraryVerbs, JsonLinesParseBackWithTagsFactsAndEveryByteEscaped) {
    // The tab, the quotes and the backslash all need escaping in a JSON string, and all are
    // allowed in a file name here.
    folder.write("Models/Odd/tab\there \"quoted\" \\.stl", plateStl(5));
    // The file was written after the fixture's import, so a second import is needed to bring it
    // in.
    ASSERT_EQ(run({"import", library.string(), "Models"}).exitStatus, 0);
    ASSERT_EQ(run({"tag", library.string(), "Favourite", "Models/Cars/red.stl"}).exitStatus, 0);
    testing_support::writeModelFacts(
        library, {{uidNumberAt("Cars/red.stl"), 10, 11, 2, 12, 200.5, "red", std::nullopt}});
    // A location whose bytes are not UTF-8, as an older library may hold one.
    testing_support::executeSql(library,
                                "INSERT INTO Files (FileName, FileLocation) VALUES "
                                "(CAST(X'6261FF2E73746C' AS TEXT), CAST(X'2F6261FF2E73746C' AS "
                                "TEXT))");
    const ProcessResult found = run({"find", library.string(), "--json"});
    ASSERT_EQ(found.exitStatus, 0) << found.standardError;
    const std::vector<std::string> lines = linesOf(found.standardOutput);
    // The five files of the fixture, the oddly named one and the row put in by hand. As a raw
    // newline would break this count, each file must be one line.
    ASSERT_EQ(lines.size(), 7u) << found.standardOutput;
    std::set<std::string> locations;
    for (const std::string& line : lines) {
        const nlohmann::json file = nlohmann::json::parse(line);  // Throws when not well formed.
        // Collected so that the two unusual locations can be looked up after the loop, whatever
        // the order of the lines.
        locations.insert(file.at("location").get<std::string>());
        EXPECT_TRUE(file.at("tags").is_array());
        if (file.at("name") == "red.stl") {
            EXPECT_EQ(file.at("location"), at("Cars/red.stl"));
            const std::vector<std::string> tags = file.at("tags");
            EXPECT_NE(std::find(tags.begin(), tags.end(), "Favourite"), tags.end());
            EXPECT_NE(std::find(tags.begin(), tags.end(), "Cars"), tags.end());
            EXPECT_EQ(file.at("facts").at("sizeY"), 11.0);
            EXPECT_EQ(file.at("facts").at("triangles"), 12);
            EXPECT_EQ(file.at("facts").at("volume"), 200.5);
        } else if (file.at("location") == "/ba\xEF\xBF\xBD.stl") {
            // Put in by hand, never measured.
            EXPECT_TRUE(file.at("facts").is_null()) << line;
        } else {
            // Measured by the import.
            EXPECT_GT(file.at("facts").at("triangles").get<int>(), 0) << line;
        }
    }
    EXPECT_EQ(locations.count(at("Odd/tab\there \"quoted\" \\.stl")), 1u);
    // JSON text has to be valid UTF-8, so the byte FF comes back as the three bytes of the
    // replacement character.
    EXPECT_EQ(locations.count("/ba\xEF\xBF\xBD.stl"), 1u);
    // Looks at the raw output, because parsing has already undone the escapes: the tab must be
    // written as a backslash and a t.
    EXPECT_NE(found.standardOutput.find("tab\\there \\\"quoted\\\" \\\\.stl"), std::string::npos);

    // The plain lines are the stored bytes themselves.
    const ProcessResult plain = run({"find", library.string(), "--name", "ba"});
    // Without --json the byte FF is printed unchanged, so the line still names the file as it is
    // stored.
    EXPECT_EQ(plain.standardOutput, "/ba\xFF.stl\n");
}

// A wrong command line, the complaint it should draw, and the start of the usage line that should
// follow.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string problem;
    std::string usage;
};

// Status 2 means that the command line was wrong, while 1 is for a well-formed command that could
// not be carried out. A tag made of one space counts as empty, because spaces around a name are
// dropped first.
TEST_F(LibraryVerbs, UsageErrorsExitWithTwoAndTheUsageLine) {
    const std::string lib = library.string();
    const std::vector<UsageCase> cases = {
        {"FindWithoutLibrary", {"find"}, "find takes one library", "meshkeep find LIBRARY"},
        {"FindUnknownOption",
         {"find", lib, "--everything"},
         "unknown option '--everything'",
         "meshkeep find LIBRARY"},
        {"FindOptionWithoutValue",
         {"find", lib, "--tag"},
         "the option '--tag' needs a value",
         "meshkeep find LIBRARY"},
        {"FitsNonsense",
         {"find", lib, "--fits", "big"},
         "--fits takes sizes in millimetres such as 220x220x250, not 'big'",
         "meshkeep find LIBRARY"},
        {"TagWithoutFiles",
         {"tag", lib, "Favourite"},
         "tag takes a library, a tag and files",
         "meshkeep tag LIBRARY TAG FILE..."},
        {"TagWithComma",
         {"tag", lib, "a,b", "Models/Cars/red.stl"},
         "A tag name cannot hold a comma: Add Tags reads a comma as the end of a tag.",
         "meshkeep tag LIBRARY TAG FILE..."},
        {"EmptyTag",
         {"tag", lib, " ", "Models/Cars/red.stl"},
         "the tag name is empty",
         "meshkeep tag LIBRARY TAG FILE..."},
        {"UntagWithoutFiles",
         {"untag", lib, "Favourite"},
         "untag takes a library, a tag and files",
         "meshkeep untag LIBRARY TAG FILE..."},
        {"RenameOneName",
         {"rename-tag", lib, "Cars"},
         "rename-tag takes a library and two tag names",
         "meshkeep rename-tag LIBRARY OLD NEW"},
        {"ImportWithoutFolder",
         {"import", lib},
         "import takes a library and a folder",
         "meshkeep import LIBRARY FOLDER"},
        {"RescanTwoLibraries",
         {"rescan", lib, lib},
         "rescan takes a library",
         "meshkeep rescan LIBRARY"},
    };
    const std::size_t linksBefore = linkCount();
    for (const UsageCase& usageCase : cases) {
        SCOPED_TRACE(usageCase.name);
        const ProcessResult refused = run(usageCase.arguments);
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_EQ(refused.standardOutput, "");
        // Matches at the very start of the error stream, so the complaint comes first and the
        // usage right after it. Whatever the usage says beyond this beginning is left open.
        EXPECT_EQ(refused.standardError.rfind(
                      "meshkeep: " + usageCase.problem + "\nUsage: " + usageCase.usage, 0),
                  0u)
            << refused.standardError;
    }
    // Several of the cases are verbs that write, so the unchanged number of links shows that they
    // stopped before doing so.
    EXPECT_EQ(linkCount(), linksBefore);
}

// Of the verbs, import may create a library, but find and tag must not: SQLite makes a missing
// file by default when it opens one, and a mistyped path would then leave an empty database
// behind.
TEST_F(LibraryVerbs, ALibraryThatIsNoLibraryIsNeverCreatedOrTakenOver) {
    const fs::path nowhere = folder / "nowhere.db";
    const ProcessResult found = run({"find", nowhere.string()});
    EXPECT_EQ(found.exitStatus, 1);
    EXPECT_NE(found.standardError.find("meshkeep: " + nowhere.string() + ": no such library\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(nowhere));
    // Repeated with a verb that writes, as it opens the library for another purpose than find
    // does.
    const ProcessResult tagged = run({"tag", nowhere.string(), "Favourite", "Models/Cars/red.stl"});
    EXPECT_EQ(tagged.exitStatus, 1);
    EXPECT_FALSE(fs::exists(nowhere));

    const fs::path foreign = folder / "foreign.db";
    testing_support::executeSql(foreign, "CREATE TABLE Recipes (Name TEXT)");
    const ProcessResult imported = run({"import", foreign.string(), "Models"});
    EXPECT_EQ(imported.exitStatus, 1);
    EXPECT_NE(imported.standardError.find("holds another program's tables, not a library"),
              std::string::npos);
    // Only the Recipes table is left in the schema, so the refused import added no tables of its
    // own.
    EXPECT_EQ(queryRows(foreign, "SELECT COUNT(*) FROM sqlite_master"),
              std::vector<std::string>{"1"});
}

TEST_F(LibraryVerbs, ALockedLibraryIsWaitedForThenBusy) {
    const std::size_t linksBefore = linkCount();
    {
        // BEGIN IMMEDIATE takes the write lock but still lets others read, so it is enough to stop
        // tag.
        LibraryLock lock(library, "BEGIN IMMEDIATE");
        const ProcessResult tagged =
            run({"tag", library.string(), "Favourite", "Models/Cars/red.stl"});
        EXPECT_EQ(tagged.exitStatus, 1);
        EXPECT_EQ(tagged.standardOutput, "");
        EXPECT_NE(tagged.standardError.find(
                      "meshkeep: The library is busy (another program is using it). Try again.\n"),
                  std::string::npos)
            << tagged.standardError;
    }
    EXPECT_EQ(linkCount(), linksBefore);
    {
        // find only reads, and a write lock alone would not hold it up; BEGIN EXCLUSIVE keeps
        // readers out too. The block above ended first, so that its lock is out of the way.
        LibraryLock lock(library, "BEGIN EXCLUSIVE");
        const ProcessResult found = run({"find", library.string()});
        EXPECT_EQ(found.exitStatus, 1);
        EXPECT_EQ(found.standardOutput, "");
        EXPECT_NE(found.standardError.find("meshkeep: The library is busy"), std::string::npos);
    }
    // A lock released within the wait is waited for. Another process holds it: a thread of
    // this one would leave the program's child blocked between its fork and its exec.
    int taken[2];
    // Through the pipe the child tells when it holds the lock. Without that the program might run
    // before the lock is taken, and the test would show nothing.
    ASSERT_EQ(pipe(taken), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(taken[0]);
        sqlite3* db = nullptr;
        const bool locked =
            sqlite3_open(library.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        // The answer is sent either way, so the parent learns of a failure too and does not
        // mistake it for a lock.
        const char answer = locked ? 'y' : 'n';
        (void)!write(taken[1], &answer, 1);
        // Keeps the lock long enough for the program to start and run into it, and lets it go
        // while the program is still waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Ends the child here, before it can go on into the parent's half of the test. _exit also
        // skips the exit handlers and the buffered output copied from the test program at the
        // fork.
        _exit(0);
    }
    // The parent has to close its own copy of the writing end. Otherwise a child that died without
    // answering would leave the read below waiting for ever instead of returning 0.
    close(taken[1]);
    char answer = 0;
    ASSERT_EQ(read(taken[0], &answer, 1), 1);
    close(taken[0]);
    ASSERT_EQ(answer, 'y');
    const ProcessResult tagged = run({"tag", library.string(), "Favourite", "Models/Cars/red.stl"});
    int holderStatus = 0;
    // Collects the child, so that it does not stay behind as a zombie, before the results are
    // judged.
    waitpid(holder, &holderStatus, 0);
    EXPECT_EQ(tagged.exitStatus, 0) << tagged.standardError;
    EXPECT_EQ(tagged.standardOutput, at("Cars/red.stl") + ": tagged Favourite\n");
    // One link more: the command waited and then did its work once.
    EXPECT_EQ(linkCount(), linksBefore + 1);
}

TEST_F(LibraryVerbs, HelpListsTheVerbs) {
    const ProcessResult help = run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // Looks for the usage of each verb by itself, so the order and the text around them are free
    // to change.
    for (const char* verb :
         {"meshkeep import LIBRARY FOLDER", "meshkeep rescan LIBRARY", "meshkeep find LIBRARY",
          "meshkeep tag LIBRARY TAG FILE...", "meshkeep untag LIBRARY TAG FILE...",
          "meshkeep rename-tag LIBRARY OLD NEW"}) {
        EXPECT_NE(help.standardOutput.find(verb), std::string::npos) << verb;
    }
}

}  // namespace
