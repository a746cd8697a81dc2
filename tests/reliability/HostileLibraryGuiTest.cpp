/*
 * Writes a library whose names are far too long, contain a NUL, are not UTF-8 or are stored as a
 * blob, and shows it in the real main window. The fixture builds and shows the window, writes the
 * file, selects it through the scripted dialog and draws once before a test body starts. The tests
 * then click lines and compare two views of the same data: the shortened text in the browsers, and
 * the exact stored bytes in selectedTags, fileTags and currentFiles. kFiles and kTags serve both
 * as the rows written and as the expected results.
 */
#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "support/GuiSupport.h"
#include "support/LibraryFile.h"
#include "support/LibraryWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "widgets/WidgetHandles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::clickBrowserLine;
using testing_support::linesOf;
using testing_support::ScriptedDialogs;
using testing_support::TemporaryFolder;

using Lines = std::vector<std::string>;

const std::string kEllipsis = "\xE2\x80\xA6";
const std::string kEuro = "\xE2\x82\xAC";

// Adds whole pieces until the text has at least the given number of bytes, so the result can be
// longer but never ends inside a character of the piece. The 7 bytes of "long-\xC3\xA4" asked for
// 5000 give 715 copies, 5005 bytes. The piece must not be empty, or the loop would not end.
std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

// Stored as another program might store them: far too long, with a NUL byte, not UTF-8.
const std::string kHugeTag = "huge" + repeated("x", 200 * 1000) + kEuro;
// The length is passed because a constructor given only the pointer would stop at the NUL and keep
// "nul".
const std::string kNulTag("nul\0tag", 7);
// The bytes FF and FE never occur in UTF-8. A hex escape takes in every hex digit after it, so the
// letter that follows one must not be 0 to 9 or a to f; here it ends at the t.
const std::string kInvalidTag = "bad\xFF\xFEtag";
const std::string kBlobTag = "blob\xC0tag";
const std::string kLongName = repeated("long-\xC3\xA4", 5000) + ".stl";
const std::string kLongLocation = "/m/" + repeated("folder-\xC3\xB6/", 5000) + kLongName;

struct StoredFile {
    std::string name;
    std::string location;
};

const std::vector<StoredFile> kFiles = {
    {"dragon.stl", "/m/Dragons/dragon.stl"},
    {"gear.obj", "/m/Gears/gear.obj"},
    {"vase.obj", "/m/Vases/vase.obj"},
    {"wing.stl", "/m/Wings/wing.stl"},
    {kLongName, kLongLocation},
    {"blob.stl", "/m/blob.stl"},
};

struct StoredTag {
    // A label for the test case; the library gets the bytes in stored.
    std::string name;
    std::string stored;
    // Chooses the SQLite type of the value. A blob never equals a text with the same bytes, so a
    // lookup that binds text would miss this tag.
    bool asBlob;
    // Indexes into kFiles of the files that carry the tag.
    std::vector<size_t> files;
};

const std::vector<StoredTag> kTags = {
    {"Plain", "Dragons", false, {0, 4}},
    {"Huge", kHugeTag, false, {1, 4}},
    {"NulByte", kNulTag, false, {2}},
    // The NUL tag's text up to its NUL: a lookup by the line's C string would find this one.
    {"BeforeTheNul", "nul", false, {0}},
    {"InvalidUtf8", kInvalidTag, false, {3}},
    {"StoredAsBlob", kBlobTag, true, {5}},
};

// Preparing a statement returns SQLITE_OK and stepping a finished INSERT returns SQLITE_DONE, so
// both count as success. A failure returns from this function only; the caller runs on.
void check(sqlite3* db, int result) {
    ASSERT_TRUE(result == SQLITE_OK || result == SQLITE_DONE) << sqlite3_errmsg(db);
}

// Writes the library through the SQLite API, binding every value with its exact bytes.
void writeHostileLibrary(const fs::path& path) {
    testing_support::executeSql(path, testing_support::kLibrarySchemaSql);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* file = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO Files VALUES (?, ?, ?)", -1, &file, nullptr));
    for (size_t i = 0; i < kFiles.size(); ++i) {
        sqlite3_bind_int64(file, 1, static_cast<sqlite3_int64>(i + 1));
        // The explicit length is what lets a value keep bytes after a NUL, and SQLITE_TRANSIENT
        // makes SQLite take its own copy.
        sqlite3_bind_text(file, 2, kFiles[i].name.data(), static_cast<int>(kFiles[i].name.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(file, 3, kFiles[i].location.data(),
                          static_cast<int>(kFiles[i].location.size()), SQLITE_TRANSIENT);
        check(db, sqlite3_step(file));
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(file);
    }
    sqlite3_finalize(file);
    sqlite3_stmt* tag = nullptr;
    sqlite3_stmt* link = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO Tags VALUES (?, ?)", -1, &tag, nullptr));
    check(db, sqlite3_prepare_v2(db, "INSERT INTO FileTagIntersection VALUES (?, ?)", -1, &link,
                                 nullptr));
    for (size_t i = 0; i < kTags.size(); ++i) {
        const std::string& name = kTags[i].stored;
        sqlite3_bind_int64(tag, 1, static_cast<sqlite3_int64>(i + 1));
        if (kTags[i].asBlob) {
            sqlite3_bind_blob(tag, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_text(tag, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        }
        check(db, sqlite3_step(tag));
        sqlite3_reset(tag);
        // The links follow their tag's row. Tag index 0 with files {0, 4} gives the links (1, 1)
        // and (5, 1), file id first.
        for (const size_t fileIndex : kTags[i].files) {
            sqlite3_bind_int64(link, 1, static_cast<sqlite3_int64>(fileIndex + 1));
            sqlite3_bind_int64(link, 2, static_cast<sqlite3_int64>(i + 1));
            check(db, sqlite3_step(link));
            sqlite3_reset(link);
        }
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so all of
    // them go first.
    sqlite3_finalize(tag);
    sqlite3_finalize(link);
    sqlite3_close(db);
}

// Lets the window draw every list now, with the X server's errors arriving before we go on.
void drawEverything(Fl_Window& window) {
    testing_support::drawNow(window);
}

std::string fileTagsText() {
    // The buffer hands out a malloc'd copy that the caller owns, so it is copied into a string and
    // then freed.
    char* text = fileTagsDisplay->buffer()->text();
    const std::string copy = text;
    free(text);
    return copy;
}

void expectDisplayable(const Lines& lines, const std::string& list) {
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), kLongestDisplayText) << list;
        // Text that is already fit for display must come back unchanged from textForDisplay, so
        // any difference means the line was added without being converted.
        EXPECT_EQ(textForDisplay(line), line) << list << ": not valid UTF-8";
    }
}

// The real main window showing a library that another program wrote.
class HostileLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
        writeHostileLibrary(library);
        dialogs.files.push_back(library.string());
        CapturedStream output(std::cout);
        selectDatabaseCallback(nullptr, nullptr);
        // A fatal failure in SetUp keeps the test body from running, so no test clicks in a window
        // without a library.
        ASSERT_TRUE(databaseLoaded);
        drawEverything(*window->mainWindow);
    }

    // Looks for the tag as the list displays it, since a long or invalid name never appears there
    // with its stored bytes. Returns the browser line, counted from 1, or 0 when the tag is not
    // listed. If two tags had the same display text, the first line would win.
    int tagLine(const std::string& stored) const {
        const Lines lines = linesOf(*tagBrowser);
        const auto found = std::find(lines.begin(), lines.end(), textForDisplay(stored));
        return found == lines.end() ? 0 : static_cast<int>(found - lines.begin()) + 1;
    }

    void doubleClick(Fl_Browser& list, int line) {
        ASSERT_TRUE(clickBrowserLine(list, line, 1, 0, 0));
        clickBrowserLine(list, line, 1, 0, 1);
    }

    // The locations of the files the file list shows, through its lines' entries.
    std::multiset<std::string> shownLocations() const {
        // A multiset keeps duplicates, so a file listed twice would not compare equal to the
        // expected files.
        std::multiset<std::string> locations;
        EXPECT_EQ(static_cast<int>(currentFiles->size()), fileBrowser->size());
        for (const FileEntry& file : *currentFiles) {
            locations.insert(file.second);
        }
        return locations;
    }

    TemporaryFolder folder;
    // Initialised from folder, which therefore has to be declared before it.
    fs::path library = folder / "hostile.db";
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(HostileLibrary, ListsAreDrawnWithLinesShortenedForDisplay) {
    ASSERT_EQ(tagBrowser->size(), static_cast<int>(kTags.size()));
    ASSERT_EQ(fileBrowser->size(), static_cast<int>(kFiles.size()));
    expectDisplayable(linesOf(*tagBrowser), "Tags");
    expectDisplayable(linesOf(*fileBrowser), "Files");
    const Lines tags = linesOf(*tagBrowser);
    // Searches by the first ten bytes, "hugexxxxxx", because the rest of the tag is cut off and
    // its line depends on how the list is ordered.
    const auto hugeLine = std::find_if(tags.begin(), tags.end(), [](const std::string& line) {
        return line.compare(0, 10, kHugeTag, 0, 10) == 0;
    });
    ASSERT_NE(hugeLine, tags.end());
    const std::string& huge = *hugeLine;
    EXPECT_EQ(huge.substr(huge.size() - kEllipsis.size()), kEllipsis);
    EXPECT_EQ(huge.compare(0, 10, kHugeTag, 0, 10), 0);
    const std::string& longName = linesOf(*fileBrowser)[4];
    EXPECT_EQ(longName.substr(longName.size() - kEllipsis.size()), kEllipsis);

    // Selected Tags and Tags for File show the huge tag too, and the window still draws.
    doubleClick(*tagBrowser, tagLine(kHugeTag));
    ASSERT_EQ(selectedTagsBrowser->size(), 1);
    expectDisplayable(linesOf(*selectedTagsBrowser), "Selected Tags");
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 2));
    drawEverything(*window->mainWindow);
    const std::string shownTags = fileTagsText();
    EXPECT_NE(shownTags.find(kEllipsis), std::string::npos);
    std::size_t lineStart = 0;
    // Checks each line of the text, also the last one without a newline. For "ab\ncd" the ranges
    // are 0 to 2 and 3 to 5; lineStart then becomes 6, past the size of 5, and the loop ends.
    while (lineStart <= shownTags.size()) {
        std::size_t lineEnd = shownTags.find('\n', lineStart);
        lineEnd = lineEnd == std::string::npos ? shownTags.size() : lineEnd;
        EXPECT_LE(lineEnd - lineStart, kLongestDisplayText + 2);
        lineStart = lineEnd + 1;
    }
    testing_support::saveScreenshot(*window->mainWindow, "hostile-library");
}

// Adds a parameter to the fixture through the interface class, so that the plain tests can go on
// using HostileLibrary without one.
class HostileTag : public HostileLibrary, public ::testing::WithParamInterface<StoredTag> {};

TEST_P(HostileTag, SelectingTheTagListsExactlyItsFilesAndRemovingItListsAll) {
    const StoredTag& tag = GetParam();
    const int line = tagLine(tag.stored);
    ASSERT_GT(line, 0);
    CapturedStream errors(std::cerr);
    doubleClick(*tagBrowser, line);
    ASSERT_EQ(selectedTags.size(), 1u);
    // The selection must hold the stored bytes and not the line's text. For the NulByte case,
    // "nul" alone would be the other tag and would list dragon.stl instead of vase.obj.
    EXPECT_EQ(selectedTags[0], tag.stored);
    std::multiset<std::string> expected;
    for (const size_t file : tag.files) {
        expected.insert(kFiles[file].location);
    }
    EXPECT_EQ(shownLocations(), expected);
    drawEverything(*window->mainWindow);

    // Double-clicking the tag in the selected list takes it off again, which must bring back all
    // files.
    doubleClick(*selectedTagsBrowser, 1);
    EXPECT_TRUE(selectedTags.empty());
    EXPECT_EQ(selectedTagsBrowser->size(), 0);
    EXPECT_EQ(fileBrowser->size(), static_cast<int>(kFiles.size()));
    EXPECT_TRUE(errors.text().empty()) << errors.text();
}

INSTANTIATE_TEST_SUITE_P(Tags, HostileTag, ::testing::ValuesIn(kTags), testing_support::CaseName());

TEST_F(HostileLibrary, FileWithALongNameShowsItsTags) {
    CapturedStream output(std::cout);
    CapturedStream errors(std::cerr);
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 5));
    EXPECT_EQ(std::set<std::string>(fileTags.begin(), fileTags.end()),
              (std::set<std::string>{"Dragons", kHugeTag}));
    EXPECT_NE(fileTagsText().find("Dragons, "), std::string::npos);
    EXPECT_EQ(errors.text().find("No FileUID found"), std::string::npos);
}

}  // namespace
