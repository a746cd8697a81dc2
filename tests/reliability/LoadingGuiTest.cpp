/*
 * Checks the window while a model loads in the background, using a loader script that waits until
 * the test creates a gate file. This makes the time between click and result as long as a test
 * needs. One test works the filters and keys during the wait and then opens the gate; the others
 * end the load early, by a newer click or by clearing the view. Events must be pumped for the load
 * to finish and for the loading notice to appear.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Input.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "lists/ModelStatus.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::clickBrowserLine;
using testing_support::linesOf;
using testing_support::noChildLeft;
using testing_support::pumpEvents;
using testing_support::waitForModelLoad;

// The real loader behind a gate: it writes its process id and waits until the gate file
// exists, as a loader busy with a slow file would.
class SlowLoader : public testing_support::ImportedLibraryWindow {
protected:
    void SetUp() override {
        ImportedLibraryWindow::SetUp();
        script = folder / "slow-loader";
        // The id is written beside its place and moved there, so that it is read only whole.
        const std::string pidFile = (folder / "loader.pid").string();
        // The final exec keeps the process id, so the number written at the start still names the
        // real loader after the gate opens. The stream is a temporary that closes at the end of
        // the statement, which leaves the script complete before it can be run.
        std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pidFile << ".part' && mv '" << pidFile
                              << ".part' '" << pidFile << "'\nwhile [ ! -e '" << gate().string()
                              << "' ]; do sleep 0.02; done\nexec '" << loaderProgramPath()
                              << "' \"$@\"\n";
        chmod(script.c_str(), 0755);
    }

    fs::path gate() const { return folder / "gate"; }
    // The script tests only that the file exists, so its content does not matter.
    void openGate() const { std::ofstream(gate()) << "open"; }

    // The process id the stand-in wrote, once it has started.
    pid_t slowLoaderId() {
        const fs::path file = folder / "loader.pid";
        testing_support::runEventsUntil([&file] { return fs::exists(file); }, 10.0);
        pid_t id = 0;
        // If the file never appeared, nothing is read and the id stays 0. Callers must check for
        // that before using it with kill, where 0 means the caller's own process group.
        std::ifstream(file) >> id;
        return id;
    }

    std::string modelText() const {
        const char* label = window->statusBar->modelField()->label();
        return label != nullptr ? label : "";
    }

    void pressViewerKey(int key, int event) {
        // FLTK handlers read the key from this global, so it has to be set before the event is
        // passed on. Calling handle directly makes the keyboard focus irrelevant.
        Fl::e_keysym = key;
        objectViewer->handle(event);
    }

    fs::path script;
};

TEST_F(SlowLoader, WindowStaysUsableAndTheShownModelStaysUntilTheNewOneIsReady) {
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 1));
    ASSERT_TRUE(waitForModelLoad(*objectViewer->model));
    const std::string firstText = modelText();
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the file's name.
    ASSERT_EQ(firstText.rfind(fileBrowser->text(1), 0), 0u) << firstText;
    const unsigned int firstVao = objectViewer->model->meshes.at(0).vao();

    // Swapped in after the first load, so that just the second one waits at the gate.
    objectViewer->model->loaderProgram = script.string();
    const std::string secondName = fileBrowser->text(2);
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 2));
    // The click came back while the loader still waits.
    ASSERT_TRUE(objectViewer->model->loading());
    EXPECT_EQ(objectViewer->model->meshes.at(0).vao(), firstVao);
    // The loading notice comes after a delay, so right after the click the text still describes
    // the first model.
    EXPECT_EQ(modelText(), firstText);

    // The filters answer meanwhile.
    const int tagsBefore = tagBrowser->size();
    testing_support::typeInto(*tagFilterInput, "zzz-no-such-tag");
    EXPECT_LT(tagBrowser->size(), tagsBefore);
    testing_support::typeInto(*tagFilterInput, "");
    EXPECT_EQ(tagBrowser->size(), tagsBefore);

    // Keys turn the model still shown.
    pressViewerKey('d', FL_KEYDOWN);
    EXPECT_TRUE(objectViewer->ticking());
    testing_support::runEventsUntil(
        [&] { return modelText() == "Loading " + secondName + "\u2026"; }, 10.0);
    pressViewerKey('d', FL_KEYUP);
    EXPECT_GT(objectViewer->targetRotation.y, 0.0f);
    EXPECT_EQ(objectViewer->model->meshes.at(0).vao(), firstVao);
    EXPECT_EQ(modelText(), "Loading " + secondName + "\u2026");
    ASSERT_TRUE(objectViewer->model->loading());

    openGate();
    ASSERT_TRUE(waitForModelLoad(*objectViewer->model));
    EXPECT_EQ(modelText().rfind(secondName + " \u00b7 ", 0), 0u) << modelText();
    ASSERT_FALSE(objectViewer->model->meshes.empty());
    // The new model starts from the start view.
    EXPECT_EQ(objectViewer->targetRotation, glm::vec3(0.0f));
    EXPECT_TRUE(noChildLeft());
}

TEST_F(SlowLoader, NewerClickEndsTheLoadInProgressAndOnlyItsFileIsShown) {
    objectViewer->model->loaderProgram = script.string();
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 1));
    const pid_t superseded = slowLoaderId();
    ASSERT_GT(superseded, 0);
    ASSERT_TRUE(objectViewer->model->loading());

    // The second click gets the real loader directly, so it can finish while the gate is still
    // closed.
    objectViewer->model->loaderProgram = loaderProgramPath();
    const std::string secondName = fileBrowser->text(2);
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 2));
    // Ended and reaped at once, not left for the gate.
    EXPECT_EQ(kill(superseded, 0), -1);
    // Signal 0 delivers nothing and merely looks the process up. A killed child that was not yet
    // reaped would still be found, so ESRCH proves both steps.
    EXPECT_EQ(errno, ESRCH);
    ASSERT_TRUE(waitForModelLoad(*objectViewer->model));
    EXPECT_TRUE(noChildLeft());
    EXPECT_EQ(modelText().rfind(secondName + " \u00b7 ", 0), 0u) << modelText();
    // The superseded load says nothing later on.
    openGate();
    // Waiting a little longer than the notice delay gives a timer left over from the first load
    // the chance to fire and be noticed.
    pumpEvents(kLoadingNoticeDelay + 0.1);
    EXPECT_EQ(modelText().rfind(secondName + " \u00b7 ", 0), 0u) << modelText();
}

TEST_F(SlowLoader, OpeningAnotherViewEndsTheLoadAndNoNoticeFollows) {
    objectViewer->model->loaderProgram = script.string();
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 1));
    const pid_t superseded = slowLoaderId();
    ASSERT_GT(superseded, 0);
    clearShownModel();
    EXPECT_FALSE(objectViewer->model->loading());
    // The gate is never opened in this test, so the child can be gone only because clearing the
    // view ended it.
    EXPECT_TRUE(noChildLeft());
    pumpEvents(kLoadingNoticeDelay + 0.1);
    EXPECT_EQ(modelText(), "");
}

}  // namespace
