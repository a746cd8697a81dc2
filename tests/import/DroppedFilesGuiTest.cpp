/*
 * Drives drag and drop onto the library window from the toolkit's events to the dialogs and lists
 * that result. A test queues its answers in the scripted dialogs, turns paths into a URI list with
 * fileUri and hands that to drop, which plays the drag, the release and the paste and then runs
 * the event loop once. What was asked is read back from the dialogs, and what was imported or
 * shown from the global browser and viewer. Answers have to be queued before the drop, because the
 * dialogs come up while it is being handled.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "import/DroppedFiles.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"
#include "viewer/Model.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using Lines = std::vector<std::string>;

const fs::path kFixtureLibrary = fs::path(MESHKEEP_FIXTURES_DIR) / "library";

// A file:// URI of a path, with the characters a file manager escapes escaped.
std::string fileUri(const fs::path& path) {
    // Writes an escaped byte as a percent sign and two hex digits, high half first: a space (0x20)
    // becomes %20 and an apostrophe (0x27) %27. The cast to unsigned keeps the table index from
    // going negative. Bytes outside the four listed characters, non-ASCII ones included, go
    // through as they are.
    std::string uri = "file://";
    for (const char c : path.string()) {
        if (c == ' ' || c == '\'' || c == '%' || c == '"') {
            const char* const hex = "0123456789ABCDEF";
            uri += '%';
            uri += hex[static_cast<unsigned char>(c) >> 4];
            uri += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    return uri;
}

class DroppedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        // The copy gets a name with a space in it, so a drop works only if the URI is unescaped on
        // the way.
        fs::copy(kFixtureLibrary, folder / "My Models", fs::copy_options::recursive);
    }

    // Answers the file chooser and then the question that follows it, in the order in which they
    // are queued. The record of dialogs is emptied at the end, so a test counts only what its drop
    // causes.
    void openNewLibrary() {
        dialogs.files.push_back((folder / "library").string());
        dialogs.choices.push_back(1);
        CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
        ASSERT_TRUE(databaseLoaded);
        dialogs.asked.clear();
    }

    // Delivers a drop over the render window as the toolkit does: the drag's events, then the
    // text/uri-list as a paste event to the widget that took the drop; then lets the event loop
    // run.
    void drop(const std::string& uriList) {
        // The toolkit's text pointer is not const and does not own its text, so it points into
        // this local copy, which has to live through the events below.
        std::string text = uriList;
        // The mouse is put in the middle of the viewer, in window coordinates and then in screen
        // coordinates, as the event handling may use either pair.
        Fl::e_x = objectViewer->x() + objectViewer->w() / 2;
        Fl::e_y = objectViewer->y() + objectViewer->h() / 2;
        Fl::e_x_root = window->mainWindow->x_root() + Fl::e_x;
        Fl::e_y_root = window->mainWindow->y_root() + Fl::e_y;
        Fl::e_text = text.data();
        Fl::e_length = static_cast<int>(text.size());
        EXPECT_EQ(Fl::handle(FL_DND_ENTER, window->mainWindow.get()), 1);
        EXPECT_EQ(Fl::handle(FL_DND_RELEASE, window->mainWindow.get()), 1);
        // Set again so that the paste sees the full list, whatever the two drag events did with
        // these globals.
        Fl::e_text = text.data();
        Fl::e_length = static_cast<int>(text.size());
        // The toolkit hands the dropped text to the widget below the mouse at the release.
        ASSERT_EQ(Fl::belowmouse(), window->mainWindow.get());
        Fl::e_number = FL_PASTE;
        Fl::belowmouse()->handle(FL_PASTE);
        // The text is taken away before the event loop runs, so whoever took the drop must have
        // kept its own copy during the paste.
        Fl::e_text = const_cast<char*>("");
        Fl::e_length = 0;
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        // The drop is taken once the toolkit is back in its event loop.
        Fl::check();
    }

    // Members are built in this order and destroyed in reverse: the working directory needs the
    // folder's path, and the window goes before the dialogs and the folder it may still refer to.
    testing_support::TemporaryFolder folder;
    testing_support::WorkingDirectory workingDirectory{folder.path()};
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DroppedFiles, ADroppedFolderIsOfferedForImportAndImportedWhenAccepted) {
    openNewLibrary();
    // Answers count the buttons from 0, so 1 presses Import and 0 Cancel.
    dialogs.choices.push_back(1);
    const fs::path models = folder / "My Models";
    drop(fileUri(models) + "\r\n");
    ASSERT_GE(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked.front(),
              "choice: " + importDroppedFolderQuestion(models.string()) + " [Cancel|Import|]");
    // The first comparison ties the dialog to the function that words the question; this one fixes
    // the words themselves.
    EXPECT_EQ(dialogs.asked.front(), "choice: Import the folder " + models.string() +
                                         " into the library? [Cancel|Import|]");
    EXPECT_EQ(fileBrowser->size(), 4) << "the same import as File / Run File Loader";
    ASSERT_EQ(dialogs.asked.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the summary open.
    EXPECT_EQ(dialogs.asked.back().rfind(
                  "result: Import Results: Imported " + models.string() + "\nAdded 4 files", 0),
              0u)
        << dialogs.asked.back();
}

TEST_F(DroppedFiles, ADeclinedFolderIsNotImported) {
    openNewLibrary();
    dialogs.choices.push_back(0);
    drop(fileUri(folder / "My Models"));
    // The question is the only dialog: after a refusal no result is announced.
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(fileBrowser->size(), 0);
}

TEST_F(DroppedFiles, AFolderDroppedWithoutALibraryAsksForOneFirst) {
    drop(fileUri(folder / "My Models"));
    EXPECT_EQ(dialogs.asked, Lines{std::string("alert: ") + kNoLibraryForImportText});
}

TEST_F(DroppedFiles, DroppedModelFilesShowTheFirstModelAmongThem) {
    const fs::path notes = folder / "My Models/Vases/notes.txt";
    const fs::path vase = folder / "My Models/Vases/Bob's vase.obj";
    const fs::path dragon = folder / "My Models/Dragons/red_dragon.stl";
    // The text file comes first and is passed over; the vase is the first model in the list and
    // wins over the dragon after it.
    drop(fileUri(notes) + "\r\n" + fileUri(vase) + "\r\n" + fileUri(dragon) + "\r\n");
    // Loading goes on after the drop has returned, so the status and meshes can be read only once
    // it is done.
    ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model));
    EXPECT_TRUE(dialogs.asked.empty());
    const std::string status = window->statusBar->modelField()->label();
    EXPECT_EQ(status.rfind("Bob's vase.obj · ", 0), 0u) << status;
    EXPECT_FALSE(objectViewer->model->meshes.empty());
    // Showing a model needs no library, unlike importing a folder.
    EXPECT_FALSE(databaseLoaded);
}

TEST_F(DroppedFiles, ADropWithoutModelFilesSaysSo) {
    // No library is open here either, yet the alert is about models: a dropped file does not lead
    // to the request for a library.
    drop(fileUri(folder / "My Models/readme.md"));
    EXPECT_EQ(dialogs.asked, Lines{std::string("alert: ") + kNoDroppedModelText});
}

}  // namespace
