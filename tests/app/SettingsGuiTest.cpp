/*
 * Checks that a setting which cannot be written is reported on standard error and in the main
 * window's status bar, and that the attempt ends in bounded time. Each case first spoils the
 * per-user config.ini in a temporary folder that XDG_CONFIG_HOME points at; the parameterized test
 * then shows a window, installs a settings store and tries to remember a setting. The environment
 * has to be redirected before that attempt, and the store is taken out again before the local
 * reader it was built on goes out of scope.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/IniReader.h"
#include "app/MainWindow.h"
#include "support/TestSupport.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

// Points XDG_CONFIG_HOME at a folder while it lives.
class ConfigHome {
public:
    explicit ConfigHome(const std::filesystem::path& folder) {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        // Unset and set-but-empty are told apart, so that the destructor removes a variable that
        // was not there instead of leaving it empty.
        hadPrevious_ = previous != nullptr;
        // Copied into a string, since the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        previous_ = previous ? previous : "";
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome() {
        if (hadPrevious_) {
            setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    bool hadPrevious_ = false;
    std::string previous_;
};

struct UnsavedCase {
    const char* name;
    // Puts what cannot be written at the per-user config.ini.
    void (*prepare)(const std::filesystem::path& userFile);
    const char* reason;
};

class UnsavedSetting : public testing::TestWithParam<UnsavedCase> {};

// A choice the window cannot remember is said in its status bar as on the console, and the
// window goes on answering.
TEST_P(UnsavedSetting, IsReportedInTheStatusBarAndTheWindowKeepsAnswering) {
    TemporaryFolder configFolder;
    // Declared after the folder and so destroyed before it: the variable never points at a folder
    // whose object is gone.
    const ConfigHome home(configFolder.path());
    const std::filesystem::path userFile = configFolder / "meshkeep/config.ini";
    // Only the parent is made here; what stands at config.ini itself is left to the case.
    std::filesystem::create_directories(userFile.parent_path());
    GetParam().prepare(userFile);
    IniReader config;
    MainWindow window(WindowSettings{});
    window.mainWindow->show();
    Fl::check();
    installSettingsStore(userSettingsStore(config));
    CapturedStream errors(std::cerr);
    const auto start = std::chrono::steady_clock::now();
    const bool saved = rememberSetting("Browser", "sortFiles", "name");
    // Pending window events are handled inside the timed span, so the limit covers the window as
    // well as the save.
    Fl::check();
    const auto took = std::chrono::steady_clock::now() - start;
    installSettingsStore({});
    const std::string line =
        "Setting Browser/sortFiles not saved: " + std::string(GetParam().reason) + ": " +
        userFile.string();
    EXPECT_FALSE(saved);
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_EQ(errors.text(), line + "\n");
    // Fatal, because building a std::string from a null label is undefined.
    ASSERT_NE(window.statusBar->modelField()->label(), nullptr);
    EXPECT_EQ(std::string(window.statusBar->modelField()->label()), line);
    // The refused value must not reach the reader either: the lookup still gives its default
    // "library", not "name".
    EXPECT_EQ(config.getValue("Browser", "sortFiles", "library"), "library");
}

INSTANTIATE_TEST_SUITE_P(UserFiles, UnsavedSetting,
                         testing::Values(UnsavedCase{"ReadOnly",
                                                     [](const std::filesystem::path& userFile) {
                                                         // The stream is a temporary, closed at the end of
                                                         // this statement, so the text is written before the
                                                         // mode changes.
                                                         std::ofstream(userFile) << "[Window]\n";
                                                         chmod(userFile.c_str(), 0444);
                                                     },
                                                     "the file is read-only"},
                                         UnsavedCase{"Fifo",
                                                     [](const std::filesystem::path& userFile) {
                                                         mkfifo(userFile.c_str(), 0600);
                                                     },
                                                     "not a regular file"}),
                         testing_support::CaseName());

}  // namespace
