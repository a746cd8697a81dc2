// The Properties window: a file's place, size and time, its measured facts and its tags.
#include "lists/FileProperties.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileContextMenu.h"
#include "lists/ModelStatus.h"
#include "platform/Platform.h"
#include "text/StoredLocation.h"
#include "text/TextOrder.h"
#include "widgets/Look.h"
#include "widgets/WindowCallbacks.h"

namespace {

// Gathers what is known of one file into rows of name and text and lays them out in a window.
// filePropertyRows asks the disk, then the measured facts, then the library's tags, and a source
// without an answer still leaves a row that says so. showFileProperties sizes the window by the
// number of rows and hands its two action buttons a PropertiesWindow, from which they read the
// location. That object is kept in propertiesWindow, so it outlives the function.
constexpr int kWindowWidth = 780;
constexpr int kRowHeight = 22;
constexpr int kNameWidth = 140;
constexpr int kMargin = 10;

struct PropertiesWindow {
    std::unique_ptr<Fl_Window> window;
    // The window's own copy, which the button callbacks read after showFileProperties has
    // returned.
    std::string location;
};

// A hidden window is never reused; the next one replaces it.
std::unique_ptr<PropertiesWindow> propertiesWindow;

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

// Sizes under 1024 bytes are shown exactly; larger ones are scaled, with the exact count in
// brackets. For 1572864 bytes, scaled starts at 1536 KiB, one pass of the loop makes it 1.5, and
// the text begins "1.5 MiB".
std::string sizeOnDiskText(std::int64_t bytes) {
    const std::string exact = withThousandsSeparators(static_cast<std::size_t>(bytes)) +
                              (bytes == 1 ? " byte" : " bytes");
    if (bytes < 1024) {
        return exact;
    }
    const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double scaled = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // The second test keeps unit inside the array: 2048 TiB stays "2048.0 TiB".
    while (scaled >= 1024.0 && unit + 1 < std::size(units)) {
        scaled /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", scaled, units[unit]);
    return std::string(text) + " (" + exact + ")";
}

std::string localTimeText(std::int64_t secondsSince1970) {
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    // localtime_r writes into local rather than a shared static; null means that the time cannot
    // be expressed as a calendar date.
    if (localtime_r(&time, &local) == nullptr) {
        return "unknown";
    }
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Ends early with a single row when there are no facts or the measuring failed, and adds five rows
// otherwise.
void addFactRows(std::vector<PropertyRow>& rows, const std::optional<ModelFactsRow>& facts) {
    if (!facts) {
        rows.push_back({"Model", "not measured yet"});
        return;
    }
    if (!facts->measured) {
        rows.push_back({"Model", "could not be measured: " + facts->problem});
        return;
    }
    rows.push_back({"Size", formatBoxSize(facts->sizeX, facts->sizeY, facts->sizeZ) + " mm"});
    // A negative count stands for unknown and must be caught before the cast, which would turn -1
    // into a huge number.
    rows.push_back(
        {"Triangles", facts->triangles < 0
                          ? "unknown"
                          : withThousandsSeparators(static_cast<std::size_t>(facts->triangles))});
    rows.push_back({"Volume", formatCubicMillimetres(facts->volume)});
    rows.push_back({"Closed", facts->closed ? "yes" : "no: may not print"});
    rows.push_back({"Fingerprint", facts->fingerprint.empty() ? "none" : facts->fingerprint});
}

// The file's tags split into those named by a folder on its path and those given by hand.
void addTagRows(std::vector<PropertyRow>& rows, const std::string& location) {
    std::vector<std::string> folderTags;
    std::vector<std::string> handMadeTags;
    if (databaseLoaded) {
        std::vector<std::string> folders;
        for (const WideString& folder : location::folderNames(utf8ToWide(location))) {
            folders.push_back(wideToUtf8(folder));
        }
        for (const std::string& tag : databaseCalls->getTagsForFile(location)) {
            // The match is exact, case included: with a folder "dragons" on the path, the tag
            // "dragons" is a folder tag and "Dragons" a hand-made one.
            const bool onPath = std::find(folders.begin(), folders.end(), tag) != folders.end();
            (onPath ? folderTags : handMadeTags).push_back(tag);
        }
    }
    rows.push_back({"Folder tags", joined(folderTags)});
    rows.push_back({"Hand-made tags", joined(handMadeTags)});
}

void openFolderCallback(Fl_Widget*, void* window) {
    openContainingFolder(static_cast<PropertiesWindow*>(window)->location);
}

void openWithSlicerCallback(Fl_Widget*, void* window) {
    openWithSlicer(static_cast<PropertiesWindow*>(window)->location);
}

}  // namespace

std::vector<PropertyRow> filePropertyRows(const std::string& location) {
    std::vector<PropertyRow> rows;
    rows.push_back({"Name", location::fileName(location)});
    rows.push_back({"Folder", location::folderOf(location)});
    std::int64_t size = 0;
    std::int64_t modified = 0;
    // size and modified are used only when the call succeeds; otherwise one row takes the place of
    // the two.
    if (platform::fileSizeAndTime(location, size, modified)) {
        rows.push_back({"Size on disk", sizeOnDiskText(size)});
        rows.push_back({"Modified", localTimeText(modified)});
    } else {
        rows.push_back({"Size on disk", "the file is not there"});
    }
    addFactRows(rows, currentFactsOf(location));
    addTagRows(rows, location);
    return rows;
}

void showFileProperties(const std::string& location) {
    auto shown = std::make_unique<PropertiesWindow>();
    shown->location = location;
    const std::vector<PropertyRow> rows = filePropertyRows(location);
    // Top margin, rows, gap, a button row of 25 and bottom margin: 11 rows give 10 + 242 + 10 + 25
    // + 10 = 297. The layout below steps y through the same parts, so the two must be changed
    // together.
    const int height =
        kMargin + static_cast<int>(rows.size()) * kRowHeight + kMargin + 25 + kMargin;
    shown->window = std::make_unique<Fl_Window>(kWindowWidth, height, "Properties");
    Fl_Window* window = shown->window.get();
    window->callback(hideWindowCallback, window);
    int y = kMargin;
    for (const PropertyRow& row : rows) {
        Fl_Box* name = new Fl_Box(kMargin, y, kNameWidth, kRowHeight);
        name->copy_label((row.name + ":").c_str());
        name->align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT);
        name->labelfont(FL_HELVETICA_BOLD);
        const int textX = kMargin + kNameWidth + 8;
        Fl_Box* text = new Fl_Box(textX, y, kWindowWidth - textX - kMargin, kRowHeight);
        text->copy_label(row.text.c_str());
        // A long path or tag list is cut at the window's edge; its tooltip holds it whole.
        text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
        text->copy_tooltip(row.text.c_str());
        y += kRowHeight;
    }
    y += kMargin;
    Fl_Button* openFolder = new Fl_Button(kMargin, y, 120, 25, "Open Folder");
    // Stays valid after the move at the end, which passes on ownership but leaves the object in
    // place.
    openFolder->callback(openFolderCallback, shown.get());
    Fl_Button* slicer = new Fl_Button(kMargin + 130, y, 150, 25, "Open With Slicer");
    slicer->callback(openWithSlicerCallback, shown.get());
    Fl_Button* close = new Fl_Button(kWindowWidth - kMargin - 100, y, 100, 25, "Close");
    close->callback(hideWindowCallback, window);
    window->end();
    showCentred(*window);
    // Destroys the window shown before, if there is one, along with its widgets.
    propertiesWindow = std::move(shown);
}
