/*
 * Runs whole imports through the menu callback, with a real library window and database and with
 * scripted answers in place of the dialogs. A test opens a new library, queues the folder to
 * import and calls the callback, which returns when the import is over. The outcome is then read
 * from several sides: the browsers and the global lists behind them, the console, the last dialog,
 * the log files and the database itself. Tests of the lists first set a selected tag or type
 * filters, because an import refills the lists through whatever is set.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "database/DatabaseCalls.h"
#include "import/FileIterator.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/LibraryLists.h"
#include "lists/TagListContents.h"
#include "platform/FileReading.h"
#include "platform/LogFiles.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::linesOf;
using testing_support::ScriptedDialogs;
using testing_support::TemporaryFolder;
using testing_support::WorkingDirectory;

const fs::path kFixtureLibrary = fs::path(MESHKEEP_FIXTURES_DIR) / "library";

// Ignores the order of the lines but keeps repeats, so a file listed twice still fails a
// comparison.
std::multiset<std::string> asSet(const std::vector<std::string>& lines) {
    return std::multiset<std::string>(lines.begin(), lines.end());
}

class ImportRun : public ::testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        fs::copy(kFixtureLibrary, folder / "Models", fs::copy_options::recursive);
    }

    // The record of dialogs is not emptied afterwards, so tests that open a library look at the
    // last entry only. The chosen name has no extension; the database is the file library.db
    // beside it.
    void openNewLibrary() {
        dialogs.files.push_back((folder / "library").string());
        dialogs.choices.push_back(1);
        CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
        ASSERT_TRUE(databaseLoaded);
    }

    // The folder comes first because the working directory is set to its path. Relative files such
    // as output.txt therefore land in it and not where the tests were started.
    TemporaryFolder folder;
    WorkingDirectory workingDirectory{folder.path()};
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ImportRun, RefusesBeforeADatabaseIsOpen) {
    CapturedStream output(std::cout);
    runFileLoaderCallback(nullptr, nullptr);
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{
                                 "alert: Please select or create a database before choosing a "
                                 "directory."}));
    EXPECT_TRUE(output.text().empty());
    // The refusal has to come before anything is created, the log included.
    EXPECT_FALSE(fs::exists(folder / "output.txt"));
}

TEST_F(ImportRun, CancellingTheChooserOnlySaysSo) {
    openNewLibrary();
    // An arbitrary value: if it is still there afterwards, cancelling did not reset the count of
    // the last import.
    filesProcessed = 42;
    // An empty optional plays the user closing the chooser without a choice.
    dialogs.files.push_back(std::nullopt);
    CapturedStream output(std::cout);
    runFileLoaderCallback(nullptr, nullptr);
    EXPECT_EQ(dialogs.asked.back(), "directory: Select Top Level Directory");
    EXPECT_EQ(output.lines(), (std::vector<std::string>{"Directory selection cancelled."}));
    EXPECT_EQ(filesProcessed, 42);
    EXPECT_EQ(fileBrowser->size(), 0);
}

TEST_F(ImportRun, ImportsTheFixtureTreeIntoTheListsShownInTheWindow) {
    testing_support::showAndWait(*window->mainWindow);
    openNewLibrary();
    // The selection is kept twice, in the global set and in the browser that shows it, so both are
    // filled here.
    selectedTags = {"Dragons"};
    selectedTagsBrowser->add("Dragons");
    dialogs.files.push_back((folder / "Models").string());
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    runFileLoaderCallback(nullptr, nullptr);

    // The lists are refilled through the selected tag.
    EXPECT_EQ(asSet(linesOf(*fileBrowser)),
              (std::multiset<std::string>{"red_dragon.stl", "wing.STL"}));
    const std::vector<std::string> tags = linesOf(*tagBrowser);
    for (const char* tag : {"Dragons", "Wings", "Vases", "Mechanical", "Gears"}) {
        // A tag is listed once, however many files carry it.
        EXPECT_EQ(std::count(tags.begin(), tags.end(), tag), 1) << "tag " << tag;
    }
    // The empty name and the imported folder, which every file carries, are stored, not listed.
    const std::vector<std::string> stored = databaseCalls->getTagNames();
    for (const char* tag : {"", "Models"}) {
        EXPECT_EQ(std::count(stored.begin(), stored.end(), tag), 1) << "tag " << tag;
        EXPECT_EQ(std::count(tags.begin(), tags.end(), tag), 0) << "tag " << tag;
    }
    // Folder names become tags; names of files, whether models or not, do not.
    for (const char* notATag : {"red_dragon.stl", "notes.txt", "readme.md"}) {
        EXPECT_EQ(std::count(tags.begin(), tags.end(), notATag), 0) << notATag;
    }
    // With a tag selected the browser shows the tagged files, two of them, while the full list
    // still holds the four models.
    EXPECT_EQ(currentFiles, &taggedFiles);
    EXPECT_EQ(allFiles.size(), 4u);
    EXPECT_EQ(linesOf(*selectedTagsBrowser), (std::vector<std::string>{"Dragons"}));

    // The console order: the writes' messages, the end of the grab, the timing, the count.
    const auto lines = output.lines();
    // Makes sure that counting back three lines from the end stays inside the list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "At end of STL File Grab");
    EXPECT_EQ(lines[lines.size() - 2].rfind(
                  "It took this long to run the full file grab and display (in milliseconds): ", 0),
              0u);
    // Counts the files the walk found, not the models: seven were seen and four added.
    EXPECT_EQ(lines.back(), "Files processed: 7");
    EXPECT_EQ(filesProcessed, 7);
    ASSERT_TRUE(fs::exists(folder / "output.txt"));
    // The log is created by the import even when nothing is written to it.
    EXPECT_EQ(fs::file_size(folder / "output.txt"), 0u);
    EXPECT_EQ(Fl::modal(), nullptr) << "the progress window is closed when the import ends";
    testing_support::saveScreenshot(*window->mainWindow, "after-import");
}

TEST_F(ImportRun, SummaryInTheWindowTellsWhatWasAddedKnownAndSkipped) {
    openNewLibrary();
    dialogs.files.push_back((folder / "Models").string());
    {
        // The captures end with this block, before the checks begin.
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        runFileLoaderCallback(nullptr, nullptr);
    }
    // The expected number of tags is taken from the database, without the empty name, so the
    // summary is compared with what was really stored.
    const std::size_t tags =
        testing_support::queryRows(folder / "library.db",
                                   "SELECT TagName FROM Tags WHERE TagName <> ''")
            .size();
    const std::string models = (folder / "Models").string();
    EXPECT_EQ(dialogs.asked.back(), "result: Import Results: Imported " + models +
                                        "\nAdded 4 files and " + std::to_string(tags) +
                                        " new tags. 0 files were in the library already; 0 were "
                                        "skipped.");
    ASSERT_EQ(dialogs.resultDetails.size(), 1u);
    EXPECT_TRUE(dialogs.resultDetails.back().lines.empty()) << "nothing skipped, no details";

    // The second import finds one new model in a new folder, which brings one tag named Tall, and
    // one name that is not UTF-8. The four models from before are counted as known and not added
    // again.
    folder.write("Models/Vases/Tall/tall.stl", "model");
    folder.write("Models/Vases/bad\xff.stl", "model");
    dialogs.files.push_back((folder / "Models").string());
    {
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        runFileLoaderCallback(nullptr, nullptr);
    }
    EXPECT_EQ(dialogs.asked.back(), "result: Import Results: Imported " + models +
                                        "\nAdded 1 files and 1 new tags. 4 files were in the "
                                        "library already; 1 were skipped.");
    // Four from the first import and one from the second: neither the known files nor the skipped
    // one add an entry.
    EXPECT_EQ(allFiles.size(), 5u);
    // The skipped name, with its reason, in the details and in their log.
    const std::string skippedLine =
        (folder / "Models/Vases/bad\uFFFD.stl").string() + " \u2014 its name is not valid UTF-8";
    // The byte FF is shown as the replacement character U+FFFD, so the line can be displayed
    // although the name itself cannot.
    ASSERT_EQ(dialogs.resultDetails.size(), 2u);
    const ResultDetails& details = dialogs.resultDetails.back();
    EXPECT_EQ(details.title, "Skipped while importing " + models);
    EXPECT_EQ(details.lines, std::vector<std::string>{skippedLine});
    // The details name the log by its absolute path, which holds whatever the working directory
    // is.
    EXPECT_EQ(details.savedIn, fs::absolute(platform::logFilePath(kSkippedPathsLog)).string());
    std::string log;
    ASSERT_TRUE(platform::readRegularFile(details.savedIn, log));
    // The log repeats the title with the number of skipped paths and then gives one line for each.
    EXPECT_EQ(log, "Skipped while importing " + models + ": 1\n" + skippedLine + "\n");
    EXPECT_EQ(fs::path(details.savedIn).parent_path(),
              fs::absolute(platform::logFilePath("output.txt")).parent_path())
        << "beside the import's other logs";
}

// Read by its lead bytes, "Mod\xC0\xAFels" would be the folder "Mod/els", which exists too.
TEST_F(ImportRun, FolderWhoseNameIsNotUtf8IsNotImportedAndTheWindowSaysSo) {
    openNewLibrary();
    const std::string chosen = (folder /
                                "Mod\xC0\xAF"
                                "els")
                                   .string();
    folder.write(
        "Mod\xC0\xAF"
        "els/a.stl",
        "model");
    // This model is the bait: if the chosen name were read as Mod/els, b.stl would be imported and
    // the query below would find it.
    folder.write("Mod/els/b.stl", "model");
    dialogs.files.push_back(chosen);
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    runFileLoaderCallback(nullptr, nullptr);
    EXPECT_EQ(dialogs.asked.back(), "alert: " + folderNotUtf8Text(chosen));
    // Each of the two invalid bytes becomes one replacement character, EF BF BD in UTF-8, so the
    // window shows two of them.
    EXPECT_EQ(folderNotUtf8Text(chosen), "Nothing was imported: the name of the folder " +
                                             (folder / "Mod").string() +
                                             "\xEF\xBF\xBD\xEF\xBF\xBD"
                                             "els is not valid UTF-8.");
    // The console line, unlike the alert, keeps the raw bytes of the name.
    EXPECT_EQ(errors.lines(),
              (std::vector<std::string>{"Skipping a path that is not valid UTF-8: " + chosen}));
    EXPECT_TRUE(testing_support::queryRows(folder / "library.db", "SELECT FileLocation FROM Files")
                    .empty());
    EXPECT_EQ(fileBrowser->size(), 0);
}

TEST_F(ImportRun, ImportWithFiltersTypedRefillsTheListsThroughThem) {
    testing_support::showAndWait(*window->mainWindow);
    openNewLibrary();
    // Both filters ignore case: OBJ finds the .obj files and GEAR the tag Gears.
    testing_support::typeInto(*fileFilterInput, "OBJ");
    testing_support::typeInto(*tagFilterInput, "GEAR");
    dialogs.files.push_back((folder / "Models").string());
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    runFileLoaderCallback(nullptr, nullptr);
    EXPECT_STREQ(fileFilterInput->value(), "OBJ");
    EXPECT_EQ(asSet(linesOf(*fileBrowser)),
              (std::multiset<std::string>{"Bob's vase.obj", "gear.obj"}));
    // A typed filter is enough to switch the browser to the filtered list; no tag is selected at
    // this point.
    EXPECT_EQ(currentFiles, &taggedFiles);
    EXPECT_EQ(allFiles.size(), 4u);
    EXPECT_EQ(linesOf(*tagBrowser), (std::vector<std::string>{"Gears"}));

    // A tag selected with a filter typed: the files carrying it that match the filter.
    selectedTags = {"Mechanical"};
    // Clears the tag filter, which would otherwise keep the new tag out of the list read below.
    testing_support::typeInto(*tagFilterInput, "");
    fs::create_directories(folder / "More/Mechanical");
    // The two copies differ only in extension. Both carry the tag Mechanical, but cog.stl fails
    // the file filter that is still typed. Bob's vase.obj passes the filter but lacks the tag.
    fs::copy_file(folder / "Models/Vases/Bob's vase.obj", folder / "More/Mechanical/cog.obj");
    fs::copy_file(folder / "Models/Vases/Bob's vase.obj", folder / "More/Mechanical/cog.stl");
    dialogs.files.push_back((folder / "More").string());
    runFileLoaderCallback(nullptr, nullptr);
    EXPECT_EQ(asSet(linesOf(*fileBrowser)), (std::multiset<std::string>{"gear.obj", "cog.obj"}));
    const std::vector<std::string> tags = linesOf(*tagBrowser);
    // Every stored tag but the empty name, once the tags on every file are shown too.
    window->tagList->choices.hideTagsOnEveryFile = false;
    filterTagList();
    // One less than the stored names, for the empty name that is never listed.
    EXPECT_EQ(linesOf(*tagBrowser).size(), databaseCalls->getTagNames().size() - 1);
    // Read before the switch above was changed: More is listed because only two of the six files
    // carry it, so it is not a tag on every file.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "More"), 1);
}

TEST_F(ImportRun, ShowsAModalProgressWindowWhileItRuns) {
    testing_support::showAndWait(*window->mainWindow);
    openNewLibrary();
    // More than 1000 files, so that the search reports a count on its way and the writing passes
    // through several percentages.
    TemporaryFolder big;
    for (int i = 0; i < 1200; ++i) {
        big.write("set" + std::to_string(i % 6) + "/part" + std::to_string(i) + ".stl", "");
    }
    dialogs.files.push_back(big.path().string());
    // Peek at the modal window whenever the import lets the toolkit handle events.
    std::vector<std::string> seen;
    // Captures nothing, because the toolkit takes a plain function pointer; the list is passed
    // through the data argument instead. Each label in the modal window is noted behind the
    // window's title.
    const auto watch = [](void* data) {
        Fl_Window* modal = Fl::modal();
        if (modal == nullptr || modal->label() == nullptr) {
            return;
        }
        auto* lines = static_cast<std::vector<std::string>*>(data);
        for (int i = 0; i < modal->children(); ++i) {
            if (modal->child(i)->label() != nullptr) {
                lines->push_back(std::string(modal->label()) + ": " + modal->child(i)->label());
            }
        }
    };
    // The toolkit calls such a check whenever it handles events, so this sees the window only if
    // the import lets the event loop run in between.
    Fl::add_check(watch, &seen);
    CapturedStream output(std::cout);
    runFileLoaderCallback(nullptr, nullptr);
    // Has to name the same function and data as when it was added. The list is local, so a check
    // left behind would write to it after the test has ended.
    Fl::remove_check(watch, &seen);
    // Looks for the text anywhere in a noted line, so a label may say more than the expected part.
    const auto contains = [&seen](const std::string& text) {
        return std::any_of(seen.begin(), seen.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(contains("Importing: Looking for files: 1000 found"));
    EXPECT_TRUE(contains("Importing: Writing to the library: 0%"));
    EXPECT_TRUE(contains("Importing: Writing to the library: 50%"));
    EXPECT_TRUE(contains("Importing: Writing to the library: 100%"));
    EXPECT_EQ(fileBrowser->size(), 1200);
    EXPECT_EQ(Fl::modal(), nullptr);
}

}  // namespace
