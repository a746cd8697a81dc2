// The GUI tests' main: each test process draws in the X server CTest handed it, or else waits
// for its turn on $DISPLAY, which it shares with the other GUI tests of the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would rename what GoogleTest declares.
#include <X11/Xlib.h>

namespace {

// CTest's description of the slot it gave ("id:<display number>,slots:1"); empty without one.
std::string displayOfResourceGroup() {
    const char* group = std::getenv("CTEST_RESOURCE_GROUP_0_X_DISPLAY");
    if (group == nullptr) {
        return "";
    }
    const std::string description = group;
    const std::string idField = "id:";
    const std::size_t start = description.find(idField);
    if (start == std::string::npos) {
        return "";
    }
    const std::size_t from = start + idField.size();
    return ":" + description.substr(from, description.find(',', from) - from);
}

// Pixels, focus and the selections of one server are shared by every window on it: tests that
// share a server run one at a time. The lock is held until the process ends.
void waitForTurnOnSharedDisplay() {
    const char* display = std::getenv("DISPLAY");
    std::string name = "meshkeep-gui-tests-on-display";
    for (const char c : std::string(display != nullptr ? display : "")) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    const std::filesystem::path lockFile = std::filesystem::temp_directory_path() / name;
    const int descriptor = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0 || flock(descriptor, LOCK_EX) != 0) {
        std::cerr << "Cannot take " << lockFile << ": GUI tests may meet on one display\n";
    }
}

// An X server started without -noreset resets when its last client has gone, and refuses
// connections meanwhile: the test that follows another at once waits for the reset to end, then
// keeps a connection of its own open until it ends, so that no reset comes while it runs.
void holdTheDisplay() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (XOpenDisplay(nullptr) == nullptr && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does to register them) opens no display.
    if (!GTEST_FLAG_GET(list_tests)) {
        const std::string display = displayOfResourceGroup();
        if (!display.empty()) {
            setenv("DISPLAY", display.c_str(), 1);
        } else {
            waitForTurnOnSharedDisplay();
        }
        holdTheDisplay();
    }
    return RUN_ALL_TESTS();
}
