/*
 * Imports a tree of models with hard names and paths through the real window callbacks, then
 * clicks each listed file and checks that its model loads. The tree also holds a FIFO, a socket
 * and a folder link that leads back up, none of which may add a line to the list or stall the
 * import. The fixture records each model it places by file name, and the test compares that record
 * with the file list and with the folder the viewer loaded from.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "app/DatabaseSelection.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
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
using testing_support::linesOf;
using testing_support::ScriptedDialogs;
using testing_support::TemporaryFolder;

// A socket file bound at `path`; the descriptor stays open while the test runs.
int bindSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The address holds the path in a fixed array. A name as long as the array is refused too,
    // because the copy below takes size() + 1 bytes to include the terminator.
    if (fd < 0 || name.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class AwkwardPaths : public testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
    }
    void TearDown() override {
        // The descriptor starts at -1, so a test that bound no socket closes nothing.
        if (socketFd >= 0) {
            close(socketFd);
        }
    }

    // Places a copy of a small model at `relative` under the tree and remembers it.
    void addModel(const fs::path& relative) {
        const fs::path target = tree / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(MESHKEEP_FIXTURES_DIR) / "viewer" / "tetrahedron_ascii.stl", target);
        // The key is the bare file name, as the file list shows it, so the models of one test need
        // different names.
        models[relative.filename().string()] = target;
    }

    TemporaryFolder folder;
    // Built from `folder`, which therefore has to be declared first. The directory itself appears
    // with the first addModel call.
    fs::path tree = folder / "Models";
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    std::map<std::string, fs::path> models;
    int socketFd = -1;
};

TEST_F(AwkwardPaths, ImportFinishesAndEveryFileShowsItsModel) {
    addModel("with spaces/a model with spaces.stl");
    addModel("quotes \"double\"/it's 'single'.stl");
    // The slashes are real separators: the folders are "semi;colon; rm -rf ~" and "x", and the
    // listed name is "$(echo hi) `id`.stl".
    addModel("semi;colon; rm -rf ~/x/$(echo hi) `id`.stl");
    addModel("Drachen Größe/Ünïcödé ドラゴン.stl");
    fs::path deep;
    // Eleven nested folders, 'a' to 'k', of 90 letters each: 990 letters and 10 separators make
    // 1000 characters before the file name, while each single name stays short enough for common
    // file systems.
    for (int level = 0; level < 11; ++level) {
        deep /= std::string(90, static_cast<char>('a' + level));
    }
    addModel(deep / "deep.stl");
    ASSERT_GT((tree / deep / "deep.stl").string().size(), 1000u);

    // Not regular files, under a model's name: never collected, never waited on.
    fs::create_directories(tree / "fifo");
    ASSERT_EQ(mkfifo((tree / "fifo" / "x.stl").c_str(), 0600), 0);
    fs::create_directories(tree / "socket");
    socketFd = bindSocket(tree / "socket" / "x.stl");
    ASSERT_GE(socketFd, 0);
    // A folder link that leads back to its own parent.
    fs::create_directory_symlink("..", tree / "with spaces" / "loop");

    // Answers are taken from the front: the library for the database callback, then the tree for
    // the import. The two callbacks below must run in that order.
    dialogs.files = {(folder / "library.db").string(), tree.string()};
    dialogs.choices = {1};
    {
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        selectDatabaseCallback(nullptr, nullptr);
        runFileLoaderCallback(nullptr, nullptr);
        EXPECT_TRUE(errors.text().empty()) << errors.text();
    }
    std::vector<std::string> expected;
    for (const auto& [name, path] : models) {
        expected.push_back(name);
    }
    std::vector<std::string> shown = linesOf(*fileBrowser);
    // The map hands out its keys in sorted order, so only the browser's lines need sorting.
    std::sort(shown.begin(), shown.end());
    // Fatal on a mismatch, because the loop below uses models[name], which would add an empty path
    // for a name that was not placed. An "x.stl" from the FIFO or the socket would show up here as
    // an extra line.
    ASSERT_EQ(shown, expected);

    for (int line = 1; line <= fileBrowser->size(); ++line) {
        const std::string name = fileBrowser->text(line);
        CapturedStream output(std::cout);
        ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, line, 1, 0)) << name;
        // The click only starts the load, so the model is examined after the wait.
        ASSERT_TRUE(testing_support::waitForModelLoad(*objectViewer->model)) << name;
        EXPECT_EQ(objectViewer->model->meshes.size(), 1u) << name << ": " << output.text();
        EXPECT_EQ(objectViewer->model->directory, models[name].parent_path().string()) << name;
        EXPECT_EQ(output.text().find("ERROR::"), std::string::npos) << output.text();
    }
}

}  // namespace
