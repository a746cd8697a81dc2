/*
 * Drives selectDatabaseCallback against a real window and real SQLite files, with the answers to
 * its dialogs scripted beforehand. A test queues file names and button numbers in dialogs, calls
 * the callback once for each queued name, and then checks what it left behind: the globals such as
 * databasePath and allFiles, the two lists, and the files on disk. Answers are used up in the
 * order they were queued, so the queue has to match the order of the questions. The widgets are
 * reached through globals that the library window fills, which is why the window is built before a
 * test touches them.
 */
#include <gtest/gtest.h>

#include <FL/Fl_Text_Buffer.H>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/DatabaseSelection.h"
#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/LibraryLists.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"
#include "viewer/Model.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::modelPixelsShown;

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::executeSql;
using testing_support::linesOf;
using testing_support::queryRows;
using testing_support::ScriptedDialogs;
using testing_support::TemporaryFolder;

// The library's three tables, the one that keeps its models' facts, the two that follow the
// disk and the one of renamed folder tags.
const std::vector<std::string> kLibraryTables = {
    "FileTagIntersection", "Files",      "ImportRoots", "MissingFiles",
    "ModelFacts",          "TagAliases", "Tags"};

// The members are destroyed in reverse order of declaration, so the window goes first, while the
// scripted dialogs and the folder with the database files still exist.
class DatabaseSelection : public ::testing::Test {
protected:
    void SetUp() override { window = testing_support::buildLibraryWindow(); }

    // Builds a small library with two files and three tags.
    fs::path makeLibrary(const std::string& name) {
        const fs::path path = folder / name;
        // The doubled quote is SQL's escape: the stored name is Bob's vase.obj. The tags go in as
        // m, Dragons, Vases, which is neither the order of the bytes nor the order without regard
        // to case, so a list that shows Dragons, m, Vases must have been sorted.
        executeSql(path,
                   std::string(testing_support::kLibrarySchemaSql) +
                       "INSERT INTO Files (FileName, FileLocation) VALUES ('dragon.stl', "
                       "'/m/Dragons/dragon.stl'), ('Bob''s vase.obj', '/m/Vases/Bob''s vase.obj');"
                       "INSERT INTO Tags (TagName) VALUES ('m'), ('Dragons'), ('Vases');");
        return path;
    }

    TemporaryFolder folder;
    // Holds the answers to come in files and choices, and in asked one line for each dialog that
    // was shown.
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// The chosen name has no extension, so the file created must be Library.db and no file may appear
// under the bare name.
TEST_F(DatabaseSelection, NewNameGetsDotDbAndTheLibraryTables) {
    dialogs.files.push_back((folder / "Library").string());
    // Buttons count from 0 in the order the question lists them: here 0 is Cancel and 1 is Create.
    dialogs.choices.push_back(1);
    CapturedStream output(std::cout);
    selectDatabaseCallback(nullptr, nullptr);
    // Comparing the whole list also shows that the chooser came first and that no third dialog
    // followed.
    EXPECT_EQ(dialogs.asked,
              (std::vector<std::string>{
                  "save: Open or Create Database [SQLite Database\t*.db]",
                  "choice: File does not exist. Create new database? [Cancel|Create|]"}));
    const fs::path created = folder / "Library.db";
    EXPECT_TRUE(fs::exists(created));
    EXPECT_FALSE(fs::exists(folder / "Library"));
    // Sorted by name because kLibraryTables is in alphabetical order; an extra table fails this as
    // surely as a missing one.
    EXPECT_EQ(queryRows(created, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              kLibraryTables);
    EXPECT_EQ(databasePath, created.string());
    EXPECT_EQ(databaseName, "Library.db");
    EXPECT_STREQ(databaseNameBox->label(), "Library.db");
    EXPECT_TRUE(databaseLoaded);
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_EQ(tagBrowser->size(), 0);
    // The announcement belongs to files that existed beforehand; a library just created is not
    // announced.
    EXPECT_EQ(output.text().find("Selected Database: "), std::string::npos);
}

// The check for the extension minds case: exact.db stays as it is, while UPPER.DB does not end in
// .db and becomes UPPER.DB.db.
TEST_F(DatabaseSelection, NameEndingInDbIsUsedAsItIsAndUpperCaseGetsDotDb) {
    dialogs.files = {(folder / "exact.db").string(), (folder / "UPPER.DB").string()};
    // Both files are new, so each call asks its own question and needs its own answer.
    dialogs.choices = {1, 1};
    CapturedStream output(std::cout);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_TRUE(fs::exists(folder / "exact.db"));
    EXPECT_FALSE(fs::exists(folder / "exact.db.db"));
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_TRUE(fs::exists(folder / "UPPER.DB.db"));
    EXPECT_EQ(databaseName, "UPPER.DB.db");
}

TEST_F(DatabaseSelection, ExistingLibraryIsAnnouncedAndFillsBothLists) {
    const fs::path library = makeLibrary("models.db");
    dialogs.files.push_back(library.string());
    CapturedStream output(std::cout);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(output.lines(), (std::vector<std::string>{"Selected Database: " + library.string()}));
    // Only the chooser was shown: for a file that exists there is nothing to confirm.
    EXPECT_EQ(dialogs.asked.size(), 1u);
    // The files keep the order they were inserted in; sorted by name, Bob's vase.obj would come
    // first.
    EXPECT_EQ(linesOf(*fileBrowser), (std::vector<std::string>{"dragon.stl", "Bob's vase.obj"}));
    // Sorted by name, ASCII case aside.
    EXPECT_EQ(linesOf(*tagBrowser), (std::vector<std::string>{"Dragons", "m", "Vases"}));
    EXPECT_EQ(allFiles.size(), 2u);
    EXPECT_EQ(allFiles[1].second, "/m/Vases/Bob's vase.obj");
    // The pointer must lead to allFiles itself, which means that no filtered list is in use.
    EXPECT_EQ(currentFiles, &allFiles);
    EXPECT_STREQ(databaseNameBox->label(), "models.db");
    EXPECT_EQ(tagBrowser->callback(), &tagBrowserCallback);
    EXPECT_EQ(fileBrowser->callback(), &fileBrowserCallback);

    // Opening it a second time gives the same lists.
    dialogs.files.push_back(library.string());
    // The lists must be replaced, not added to: appending would leave four files and six tags.
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(linesOf(*fileBrowser), (std::vector<std::string>{"dragon.stl", "Bob's vase.obj"}));
    // Sorted by name, ASCII case aside.
    EXPECT_EQ(linesOf(*tagBrowser), (std::vector<std::string>{"Dragons", "m", "Vases"}));
}

TEST_F(DatabaseSelection, NamesOutsideAsciiWork) {
    // The name ends in a two-byte and a three-byte UTF-8 character. A hex escape runs on for as
    // long as hex digits follow, so the dot after the last one is what ends it.
    const fs::path library = makeLibrary("Modell-Bibliothek \xC3\xA4\xE2\x82\xAC.db");
    dialogs.files.push_back(library.string());
    CapturedStream output(std::cout);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(databaseName, "Modell-Bibliothek \xC3\xA4\xE2\x82\xAC.db");
    EXPECT_EQ(fileBrowser->size(), 2);
}

TEST_F(DatabaseSelection, CancellingTheChooserOrTheQuestionChangesNothing) {
    CapturedStream output(std::cout);
    // An empty optional stands for a chooser that was closed without a choice.
    dialogs.files.push_back(std::nullopt);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_TRUE(databasePath.empty());

    dialogs.files.push_back((folder / "new").string());
    // Button 0 is Cancel in the question whether to create the file.
    dialogs.choices.push_back(0);
    selectDatabaseCallback(nullptr, nullptr);
    // The chosen path is recorded before the question is answered and without .db added, so
    // databasePath alone does not tell whether a library is open; databaseLoaded and the label do.
    EXPECT_EQ(databasePath, (folder / "new").string());
    EXPECT_FALSE(fs::exists(folder / "new.db"));
    EXPECT_FALSE(fs::exists(folder / "new"));
    EXPECT_FALSE(databaseLoaded);
    EXPECT_STREQ(databaseNameBox->label(), "None");
    EXPECT_TRUE(output.text().empty());
}

TEST_F(DatabaseSelection, FileThatIsNoLibraryReportsQueryFailuresAndKeepsRunning) {
    const fs::path notes = folder / "notes.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the callback opens the file.
    std::ofstream(notes) << "These are not the tables you are looking for.\n";
    dialogs.files.push_back(notes.string());
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_FALSE(errors.text().empty());
    // SQLite does not read a file's content when it opens it, so opening a text file succeeds and
    // the failure only shows in the first queries, on the error stream.
    EXPECT_TRUE(databaseLoaded);
    EXPECT_STREQ(databaseNameBox->label(), "notes.txt");
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_EQ(tagBrowser->size(), 0);

    // A library opened afterwards works normally.
    const fs::path library = makeLibrary("models.db");
    dialogs.files.push_back(library.string());
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(fileBrowser->size(), 2);
}

// Fl_Text_Buffer::text() hands out a malloc'ed copy that belongs to the caller, so it is copied
// into a string and then released with free, not delete.
std::string fileTagsShown() {
    char* text = fileTagsDisplay->buffer()->text();
    const std::string copy = text;
    free(text);
    return copy;
}

TEST_F(DatabaseSelection, AnotherLibraryStartsWithNoFilterSelectionFileTagsOrModel) {
    testing_support::showAndWait(*window->mainWindow);
    const fs::path first = makeLibrary("first.db");
    // Links dragon.stl, the first file inserted, to Dragons, the second tag inserted.
    executeSql(first, "INSERT INTO FileTagIntersection VALUES (1, 2);");
    // Both names are queued at once: the call below takes first.db, and the one after the browsing
    // takes second.db. The two hold the same files and tags, so any difference afterwards comes
    // from state carried over.
    dialogs.files = {first.string(), makeLibrary("second.db").string()};
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    selectDatabaseCallback(nullptr, nullptr);

    // Browse the first library: a tag selected, both filters typed, a file's tags and a model.
    const std::vector<std::string> tagLines = linesOf(*tagBrowser);
    const int dragons = static_cast<int>(std::find(tagLines.begin(), tagLines.end(), "Dragons") -
                                         tagLines.begin() + 1);
    ASSERT_TRUE(testing_support::clickBrowserLine(*tagBrowser, dragons));
    testing_support::clickBrowserLine(*tagBrowser, dragons, 1, 0, 1);
    ASSERT_EQ(selectedTags, (std::vector<std::string>{"Dragons"}));
    testing_support::typeInto(*fileFilterInput, "drag");
    testing_support::typeInto(*tagFilterInput, "a");
    ASSERT_EQ(linesOf(*fileBrowser), (std::vector<std::string>{"dragon.stl"}));
    ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, 1));
    ASSERT_EQ(fileTags, (std::vector<std::string>{"Dragons"}));
    // Clicking the file started a load; it has to end before the status bar can tell its outcome.
    ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    // The library's own path names no file here, which the status bar says.
    ASSERT_STREQ(window->statusBar->modelField()->label(), "File not found: /m/Dragons/dragon.stl");
    // The library's files do not exist on disk, so a fixture is loaded straight into the viewer to
    // give the switch a model to clear.
    objectViewer->model->load(std::string(MESHKEEP_FIXTURES_DIR) +
                              "/viewer/cube_without_normals.obj");
    testing_support::drawNow(*objectViewer);
    // Makes sure there is something to lose; without a model on show the checks after the switch
    // would pass for nothing.
    ASSERT_FALSE(objectViewer->model->meshes.empty());
    ASSERT_GT(modelPixelsShown(*window->mainWindow), 100);

    // Had the old filter stayed in force, the file list would hold dragon.stl alone instead of
    // both files.
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_STREQ(fileFilterInput->value(), "");
    EXPECT_STREQ(tagFilterInput->value(), "");
    EXPECT_TRUE(selectedTags.empty());
    EXPECT_EQ(selectedTagsBrowser->size(), 0);
    EXPECT_TRUE(fileTags.empty());
    EXPECT_EQ(fileTagsShown(), "");
    EXPECT_TRUE(objectViewer->model->meshes.empty());
    EXPECT_TRUE(objectViewer->model->loadedTextures.empty());
    EXPECT_STREQ(window->statusBar->modelField()->label(), "");
    EXPECT_EQ(window->statusBar->modelField()->tooltip(), nullptr);
    EXPECT_EQ(linesOf(*fileBrowser), (std::vector<std::string>{"dragon.stl", "Bob's vase.obj"}));
    EXPECT_EQ(currentFiles, &allFiles);
    // Sorted by name, ASCII case aside.
    EXPECT_EQ(linesOf(*tagBrowser), (std::vector<std::string>{"Dragons", "m", "Vases"}));
    // The pixels are read from the window, so the viewer has to be drawn again before they can
    // show that the model is gone.
    testing_support::drawNow(*objectViewer);
    EXPECT_EQ(modelPixelsShown(*window->mainWindow), 0);
}

TEST_F(DatabaseSelection, FailedOpenKeepsWhatTheWindowShows) {
    const fs::path library = makeLibrary("models.db");
    // SQLite creates a missing file but not a missing folder, so the second open is bound to fail.
    dialogs.files = {library.string(), (folder / "no-such-folder" / "x.db").string()};
    // One answer is enough: the first file exists, and only the second leads to the question
    // whether to create it.
    dialogs.choices = {1};
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    selectDatabaseCallback(nullptr, nullptr);
    testing_support::typeInto(*fileFilterInput, "vase");
    // Set directly, without a click, so the file list goes on showing the result of the typed
    // filter alone.
    selectedTags = {"Vases"};
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_STREQ(fileFilterInput->value(), "vase");
    EXPECT_EQ(selectedTags, (std::vector<std::string>{"Vases"}));
    EXPECT_EQ(linesOf(*fileBrowser), (std::vector<std::string>{"Bob's vase.obj"}));
}

// Another program's database: tables of its own, none of a library's.
fs::path makeForeignDatabase(const fs::path& path) {
    executeSql(path,
               "CREATE TABLE Recipes (Id INTEGER PRIMARY KEY, Title TEXT);"
               "INSERT INTO Recipes (Title) VALUES ('bread'), ('soup');");
    return path;
}

// No comes first here, so 0 declines and 1 accepts. The file's name is part of the text, which is
// why the tests call their foreign database recipes.db.
const char kForeignQuestion[] =
    "choice: recipes.db holds no Meshkeep library. Add one to it? [No|Yes|]";

TEST_F(DatabaseSelection, ForeignDatabaseAnsweredNoIsLeftUntouchedAndTheLibraryStaysOpen) {
    const fs::path library = makeLibrary("models.db");
    const fs::path foreign = makeForeignDatabase(folder / "recipes.db");
    // The bytes are kept from before the question, so that even a change to the file's header
    // would be noticed.
    const std::string bytes = testing_support::readFile(foreign);
    dialogs.files = {library.string(), foreign.string()};
    dialogs.choices = {0};
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    selectDatabaseCallback(nullptr, nullptr);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(dialogs.asked.back(), kForeignQuestion);
    EXPECT_EQ(testing_support::readFile(foreign), bytes);
    // SQLite puts its rollback journal beside the database under this name; none may be left from
    // an attempt to write.
    EXPECT_FALSE(fs::exists(folder / "recipes.db-journal"));
    EXPECT_STREQ(databaseNameBox->label(), "models.db");
    EXPECT_EQ(linesOf(*fileBrowser), (std::vector<std::string>{"dragon.stl", "Bob's vase.obj"}));
    // Asks the database itself and not just the widgets: the connection must still lead to the
    // first library.
    EXPECT_EQ(databaseCalls->getFiles().size(), 2u);
    EXPECT_EQ(databaseCalls->getTags().size(), 3u);
}

TEST_F(DatabaseSelection, ForeignDatabaseAnsweredYesGainsALibraryBesideItsOwnTables) {
    const fs::path library = makeLibrary("models.db");
    const fs::path foreign = makeForeignDatabase(folder / "recipes.db");
    dialogs.files = {library.string(), foreign.string()};
    dialogs.choices = {1};
    CapturedStream output(std::cout);
    selectDatabaseCallback(nullptr, nullptr);
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(dialogs.asked.back(), kForeignQuestion);
    // Recipes stands among the library's own seven tables, so the library was added without
    // replacing anything.
    EXPECT_EQ(
        queryRows(foreign, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
        (std::vector<std::string>{"FileTagIntersection", "Files", "ImportRoots", "MissingFiles",
                                  "ModelFacts", "Recipes", "TagAliases", "Tags"}));
    EXPECT_EQ(queryRows(foreign, "SELECT Title FROM Recipes ORDER BY Id"),
              (std::vector<std::string>{"bread", "soup"}));
    EXPECT_STREQ(databaseNameBox->label(), "recipes.db");
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_EQ(tagBrowser->size(), 0);

    // Now a library, it opens without the question.
    dialogs.files = {foreign.string()};
    // One more dialog is the chooser alone; had the question been asked again, the count would
    // have grown by two.
    const size_t asked = dialogs.asked.size();
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(dialogs.asked.size(), asked + 1);
    EXPECT_STREQ(databaseNameBox->label(), "recipes.db");
}

// Selected lines are kept as line numbers, which mean other files once the list is refilled, so
// both ways of refilling it must drop them.
TEST_F(DatabaseSelection, RefillingTheFileListForgetsTheSelectedLines) {
    selectedFileLines = {1, 2};
    allFiles = {{"a.stl", "/m/a.stl"}};
    showAllFiles();
    EXPECT_TRUE(selectedFileLines.empty());
    EXPECT_EQ(linesOf(*fileBrowser), (std::vector<std::string>{"a.stl"}));
    selectedFileLines = {1};
    // Two files of the same name in different folders stay two entries and two lines.
    setAllFiles({{"b.stl", "/m/b.stl"}, {"b.stl", "/n/b.stl"}});
    EXPECT_TRUE(selectedFileLines.empty());
    EXPECT_EQ(linesOf(*fileBrowser), (std::vector<std::string>{"b.stl", "b.stl"}));
    EXPECT_EQ(allFiles.size(), 2u);
}

}  // namespace
