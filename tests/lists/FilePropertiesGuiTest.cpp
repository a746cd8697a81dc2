/*
 * Checks what the properties of a model file say, using a real part in a temporary library. The
 * fixture builds the main window, copies the part in, creates the library and waits until the part
 * is measured. One test then opens the properties window through the browser's menu, reads the
 * rows back from its widgets and presses its buttons. The other alters the file on disk and asks
 * filePropertyRows directly, without a window. Both are skipped where the model corpus is absent.
 */
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileProperties.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/RecordingFileManager.h"
#include "support/ScriptedDialogs.h"
#include "support/SettingsInMemory.h"
#include "support/TestSupport.h"
#include "text/TextConversions.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryWork.h"

namespace {

namespace fs = std::filesystem;
using testing_support::labelOf;
using Lines = std::vector<std::string>;

const fs::path kCorpusCube =
    fs::path(MESHKEEP_CORPUS_DIR) / "printers/voron/v2/Test_Prints/Voron_Design_Cube_v7.stl";

// The triangle count a binary STL states in its header.
std::uint32_t statedTriangles(const fs::path& stl) {
    std::ifstream file(stl, std::ios::binary);
    // A binary STL begins with 80 bytes of free header, followed by the count as four bytes,
    // lowest first. Putting them together by hand works whatever the machine's byte order: 0x10,
    // 0x0E, 0, 0 gives 16 + 14 * 256 = 3600.
    file.seekg(80);
    unsigned char count[4] = {};
    file.read(reinterpret_cast<char*>(count), 4);
    return count[0] | count[1] << 8 | count[2] << 16 | static_cast<std::uint32_t>(count[3]) << 24;
}

// FLTK lists only windows that are shown, so null means the window was never opened or has been
// closed.
Fl_Window* propertiesWindowShown() {
    for (Fl_Window* window = Fl::first_window(); window != nullptr;
         window = Fl::next_window(window)) {
        if (labelOf(*window) == "Properties") {
            return window;
        }
    }
    return nullptr;
}

// The rows the window draws: each name box ("Name:") followed by its text box.
std::map<std::string, std::string> rowsShown(Fl_Window& window) {
    std::map<std::string, std::string> rows;
    // Stops one short of the end, so a name box can always look at the child after it.
    for (int index = 0; index + 1 < window.children(); ++index) {
        const std::string name = labelOf(*window.child(index));
        if (!name.empty() && name.back() == ':' && dynamic_cast<Fl_Box*>(window.child(index))) {
            rows[name.substr(0, name.size() - 1)] = labelOf(*window.child(index + 1));
        }
    }
    return rows;
}

// The real main window with a library of a real printer part from the corpus, measured.
class FileProperties : public testing::Test {
protected:
    // The part has to be in the Models folder before the library is created from it, and measuring
    // has to finish before a test reads facts. Skipping returns at once and leaves window null,
    // which TearDown allows for.
    void SetUp() override {
        if (!fs::exists(kCorpusCube)) {
            GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR;
        }
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        fs::create_directories(part.parent_path());
        fs::copy_file(kCorpusCube, part);
        testing_support::createLibraryFrom(dialogs, folder / "library.db", folder / "Models");
        ASSERT_EQ(fileBrowser->size(), 1);
        ASSERT_TRUE(testing_support::waitForMeasuring());
    }

    // Also runs after a skipped or failed test, so the properties window may still be open.
    // Measuring stops before the members, among them the temporary folder, are destroyed.
    void TearDown() override {
        if (Fl_Window* properties = propertiesWindowShown()) {
            properties->hide();
        }
        if (window) {
            window->libraryWork->stopMeasuring();
        }
    }

    // Stays the first member: part and workingDirectory are initialised from it, and it is
    // destroyed after them.
    testing_support::TemporaryFolder folder;
    fs::path part = folder / "Models/Voron/Test_Prints/Voron_Design_Cube_v7.stl";
    testing_support::WorkingDirectory workingDirectory{folder.path()};
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(FileProperties, OfACorpusPartShowItsPlaceItsFactsAndItsTagsApart) {
    {
        testing_support::CapturedStream output(std::cout);
        ASSERT_EQ(databaseCalls->saveFileTagsOfLocations(u"printed, Voron", {part.string()}), 0);
    }
    // Set before the click, because the click opens the menu that takes this choice.
    dialogs.menuChoices = {"Properties"};
    ASSERT_TRUE(testing_support::clickBrowserLine(*fileBrowser, 1, 3));
    Fl_Window* properties = propertiesWindowShown();
    ASSERT_NE(properties, nullptr);
    ASSERT_TRUE(testing_support::waitUntilShown(*properties));
    testing_support::drawNow(*properties);
    testing_support::saveScreenshot(*properties, "file-properties");

    const std::map<std::string, std::string> rows = rowsShown(*properties);
    EXPECT_EQ(rows.at("Name"), "Voron_Design_Cube_v7.stl");
    EXPECT_EQ(rows.at("Folder"), part.parent_path().string());
    // The groups are joined without padding zeros, so the expected text holds only while the
    // remainder has three digits. It does here: 166.8 KiB is roughly 170,800 bytes.
    EXPECT_EQ(rows.at("Size on disk"), "166.8 KiB (" + std::to_string(fs::file_size(part) / 1000) +
                                           "," + std::to_string(fs::file_size(part) % 1000) +
                                           " bytes)");
    // The copied file's time differs from run to run, so only the length of the text, 19
    // characters, is compared.
    EXPECT_EQ(rows.at("Modified").size(), std::string("2027-01-04 07:00:00").size());
    EXPECT_EQ(rows.at("Size"), "30 \u00d7 30 \u00d7 30 mm");
    const std::uint32_t triangles = statedTriangles(part);
    EXPECT_EQ(rows.at("Triangles"),
              std::to_string(triangles / 1000) + "," + std::to_string(triangles % 1000));
    EXPECT_EQ(rows.at("Closed"), "yes");
    EXPECT_EQ(
        rows.at("Fingerprint"),
        testing_support::queryRows(folder / "library.db", "SELECT Fingerprint FROM ModelFacts")
            .at(0));
    EXPECT_FALSE(rows.at("Fingerprint").empty());
    // "Voron" is also a folder on the file's path: given by hand again, it stays a folder tag.
    const std::string folderTags = rows.at("Folder tags");
    for (const char* tag : {"Models", "Voron", "Test_Prints"}) {
        EXPECT_NE(folderTags.find(tag), std::string::npos) << folderTags;
    }
    EXPECT_EQ(folderTags.find("printed"), std::string::npos) << folderTags;
    EXPECT_EQ(rows.at("Hand-made tags"), "printed");

    // Its buttons do what the menu's Open and Open With Slicer do.
    testing_support::SettingsInMemory settings;
    {
        // A recorder for one button alone, so its arguments can't include those of the other.
        testing_support::RecordingFileManager fileManager;
        testing_support::childOfType<Fl_Button>(*properties, "Open Folder")->do_callback();
        EXPECT_EQ(fileManager.arguments(), Lines{part.parent_path().string()});
    }
    {
        testing_support::RecordingFileManager fileManager;
        testing_support::childOfType<Fl_Button>(*properties, "Open With Slicer")->do_callback();
        EXPECT_EQ(fileManager.arguments(), Lines{part.string()});
    }
    testing_support::childOfType<Fl_Button>(*properties, "Close")->do_callback();
    EXPECT_EQ(propertiesWindowShown(), nullptr);
}

TEST_F(FileProperties, OfAFileChangedSinceItWasMeasuredShowNoOldFacts) {
    // The unnamed stream closes at the end of this statement, so the four extra bytes are in the
    // file before the rows are read.
    std::ofstream(part, std::ios::app) << "more";
    const std::vector<PropertyRow> rows = filePropertyRows(part.string());
    std::map<std::string, std::string> byName;
    for (const PropertyRow& row : rows) {
        byName[row.name] = row.text;
    }
    EXPECT_EQ(byName.at("Model"), "not measured yet");
    // Counts instead of using at(), which would throw for a row that is rightly absent.
    EXPECT_EQ(byName.count("Triangles"), 0u);
    EXPECT_EQ(byName.at("Hand-made tags"), "none");
}

}  // namespace
