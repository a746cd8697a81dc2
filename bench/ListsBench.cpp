// The library's lists at scale, in the real main window under X: opening a library, selecting a
// tag that every file carries, two tags matched all at once, a tag excluded, and a keystroke in
// the file filter, each against a plain query and a bare fill of a list widget with the same
// lines.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/x.H>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "browser/BrowserState.h"
#include "browser/DatabaseSelection.h"
#include "browser/Dialogs.h"
#include "browser/FileListCallbacks.h"
#include "browser/LibraryLists.h"
#include "browser/ViewChoices.h"
#include "browser/WidgetHandles.h"
#include "database/DatabaseCalls.h"

namespace fs = std::filesystem;

namespace {

// The file chooser answers with the library; nothing else is asked.
class LibraryChooser : public Dialogs {
public:
    explicit LibraryChooser(std::string library) : library_(std::move(library)) {
        setDialogs(this);
    }
    ~LibraryChooser() override { setDialogs(nullptr); }
    std::optional<std::string> chooseDirectory(const std::string&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&) override {
        return library_;
    }
    int choice(const std::string&, const char*, const char*, const char*) override { return 0; }
    void alert(const std::string&) override {}
    const Fl_Menu_Item* popup(Fl_Menu_Button&) override { return nullptr; }

private:
    std::string library_;
};

// Lets the X server draw what the last action asked for.
void drawPending() {
    Fl::flush();
    XSync(fl_display, False);
}

// A library of `count` files below one top folder, written through the program's import.
void writeLibrary(const fs::path& library, size_t count) {
    bench::QuietConsole quiet;
    databaseCalls->openDatabase(library.string());
    std::vector<WideString> paths;
    const char* const stems[] = {"dragon", "knight", "bracket", "vase", "tile", "gear", "bust"};
    for (size_t i = 0; i < count; ++i) {
        const size_t folder = i / 25;
        paths.push_back(utf8ToWide("/library/Collection " + std::to_string(folder % 40) +
                                   "/Creator " + std::to_string(folder % 13) + "/Set " +
                                   std::to_string(folder) + "/" + stems[i % 7] + "_" +
                                   std::to_string(i) + (i % 10 == 0 ? ".STL" : ".stl")));
    }
    databaseCalls->stageFiles(paths);
    databaseCalls->importStagedFiles();
    databaseCalls->db.close();
}

// Facts for nine files in ten, as the measuring leaves them, with sizes spread from 1 to 300 mm.
void writeFacts(const fs::path& library) {
    sqlite3* db = nullptr;
    sqlite3_open(library.c_str(), &db);
    sqlite3_exec(
        db,
        "CREATE TABLE IF NOT EXISTS ModelFacts (FileUID INTEGER PRIMARY KEY, FileSize "
        "INTEGER, FileTime INTEGER, SizeX REAL, SizeY REAL, SizeZ REAL, Triangles INTEGER, "
        "Volume REAL, Closed INTEGER, Fingerprint TEXT, Problem TEXT);"
        "INSERT INTO ModelFacts SELECT FileUID, 1000, 1700000000, (FileUID * 7) % 300 + 1, "
        "(FileUID * 13) % 300 + 1, (FileUID * 31) % 300 + 1, (FileUID * 101) % 500000, "
        "(FileUID * 17) % 900000 + 0.5, 1, printf('%064x', FileUID % 90000), NULL "
        "FROM Files WHERE FileUID % 10 <> 0;",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

int lineOf(const Fl_Browser& browser, const std::string& text) {
    for (int line = 1; line <= browser.size(); ++line) {
        if (browser.text(line) != nullptr && text == browser.text(line)) {
            return line;
        }
    }
    return 0;
}

// A plain SELECT of every file and a bare fill of a list widget with their names.
double baseline(const fs::path& library, Fl_Hold_Browser& list) {
    return bench::timeSeconds([&] {
        sqlite3* db = nullptr;
        sqlite3_open(library.c_str(), &db);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT FileName, FileLocation FROM Files", -1, &select, nullptr);
        std::vector<std::pair<std::string, std::string>> files;
        while (sqlite3_step(select) == SQLITE_ROW) {
            files.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        list.clear();
        for (const auto& file : files) {
            list.add(file.first.c_str());
        }
        list.redraw();
        drawPending();
    });
}

}  // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = bench::repetitions(5);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("lists");
    const fs::path library = scratch.path() / "library.db";
    writeLibrary(library, count);
    if (!fs::exists(library)) {
        return 1;
    }
    writeFacts(library);

    const std::unique_ptr<MainWindow> window = bench::showMainWindow();
    // The baseline's list, as large as the file list, in a window of its own.
    Fl_Double_Window plainWindow(420, 600, "Plain list");
    Fl_Hold_Browser plainList(0, 0, 420, 600);
    plainWindow.end();
    plainWindow.show();
    for (int i = 0; i < 100; ++i) {
        Fl::wait(0.01);
    }
    LibraryChooser chooser(library.string());
    // The tag every file carries is picked from the tag list, so the list has to show it.
    hideTagsOnEveryFile = false;

    const std::string files = std::to_string(count);
    bench::Row open{"open a " + files + "-file library (queries, both lists filled and drawn)",
                    {},
                    "plain SELECT of all files + bare list fill",
                    {},
                    2.0,
                    ""};
    bench::Row selectTag{"select the tag every file carries", {}, "the same baseline", {}, 2.0, ""};
    bench::Row matchAll{
        "Match All of the top folder and one creator", {}, "the same baseline", {}, 2.0, ""};
    bench::Row exclude{
        "exclude one creator from the whole library", {}, "the same baseline", {}, 2.0, ""};
    bench::Row keystroke{"a keystroke in the file filter (\".\", every file matches)",
                         {},
                         "the same baseline",
                         {},
                         2.0,
                         ""};
    bench::Row openUnchecked{
        "open, less the damage check measured alone", {}, "the same baseline", {}, 2.0, ""};
    bench::Row fitsIn{
        "a keystroke in \"Fits in (mm):\" (150x150x150)", {}, "the same baseline", {}, 2.0, ""};
    struct SortRow {
        FileOrder order;
        bench::Row row;
    };
    std::vector<SortRow> sorts;
    for (const FileOrder order :
         {FileOrder::Name, FileOrder::Size, FileOrder::Triangles, FileOrder::Volume}) {
        sorts.push_back({order,
                         {"View / Sort Files By " + fileOrderSetting(order) + " (all files)",
                          {},
                          "the same baseline",
                          {},
                          2.0,
                          ""}});
    }
    size_t shownFitting = 0;
    std::vector<double> damageCheck;
    size_t shownAfterTag = 0;
    size_t shownAfterFilter = 0;
    size_t shownAfterMatchAll = 0;
    size_t shownAfterExclude = 0;
    const auto narrowByTags = [&](std::vector<std::string> selected,
                                  std::vector<std::string> excluded, TagMatch match,
                                  bench::Row& row, double plain, size_t& shown) {
        selectedTags = std::move(selected);
        excludedTags = std::move(excluded);
        tagMatch = match;
        row.baselineSeconds.push_back(plain);
        row.seconds.push_back(bench::timeSeconds([] {
            showFilesForSelectedTags();
            refreshSelectedTags(fileBrowser->window());
            drawPending();
        }));
        shown = static_cast<size_t>(fileBrowser->size());
        selectedTags.clear();
        excludedTags.clear();
        tagMatch = TagMatch::Any;
        refreshSelectedTags(fileBrowser->window());
        showAllFiles();
        drawPending();
    };
    for (int run = 0; run < runs; ++run) {
        const double plain = baseline(library, plainList);
        open.baselineSeconds.push_back(plain);
        selectTag.baselineSeconds.push_back(plain);
        keystroke.baselineSeconds.push_back(plain);
        {
            bench::QuietConsole quiet;
            open.seconds.push_back(bench::timeSeconds([] {
                selectDatabaseCallback(nullptr, nullptr);
                drawPending();
            }));
        }

        // The quick check that opening an existing library runs first, on its own.
        damageCheck.push_back(bench::timeSeconds([&] {
            database::Statement check(databaseCalls->db, "PRAGMA quick_check(1)");
            check.step();
        }));
        openUnchecked.seconds.push_back(open.seconds.back() - damageCheck.back());
        openUnchecked.baselineSeconds.push_back(plain);

        const int topTag = lineOf(*tagBrowser, "library");
        tagBrowser->select(topTag);
        Fl::e_clicks = 1;
        selectTag.seconds.push_back(bench::timeSeconds([] {
            tagBrowserCallback(tagBrowser.get(), nullptr);
            drawPending();
        }));
        Fl::e_clicks = 0;
        shownAfterTag = static_cast<size_t>(fileBrowser->size());
        // Back to no tag, as a double click on it in "Selected Tags" does.
        selectedTags.clear();
        refreshSelectedTags(window->mainWindow.get());
        showAllFiles();
        drawPending();

        narrowByTags({"library", "Creator 3"}, {}, TagMatch::All, matchAll, plain,
                     shownAfterMatchAll);
        narrowByTags({"Creator 3"}, {"Creator 3"}, TagMatch::Any, exclude, plain,
                     shownAfterExclude);

        fileFilterInput->value(".");
        keystroke.seconds.push_back(bench::timeSeconds([] {
            fileFilterCallback(fileFilterInput.get(), nullptr);
            drawPending();
        }));
        shownAfterFilter = static_cast<size_t>(fileBrowser->size());
        fileFilterInput->value("");
        {
            bench::QuietConsole quiet;
            fileFilterCallback(fileFilterInput.get(), nullptr);
        }
        drawPending();

        fitsInInput->value("150x150x150");
        fitsIn.baselineSeconds.push_back(plain);
        fitsIn.seconds.push_back(bench::timeSeconds([] {
            fitsInCallback(fitsInInput.get(), nullptr);
            drawPending();
        }));
        shownFitting = static_cast<size_t>(fileBrowser->size());
        fitsInInput->value("");
        fitsInCallback(fitsInInput.get(), nullptr);
        for (SortRow& sort : sorts) {
            sort.row.baselineSeconds.push_back(plain);
            sort.row.seconds.push_back(bench::timeSeconds([&sort] {
                chooseFileOrder(sort.order);
                drawPending();
            }));
        }
        chooseFileOrder(FileOrder::Library);
        drawPending();
    }
    fitsIn.note = std::to_string(shownFitting) + " files shown (of them " +
                  std::to_string(count / 10) + " not measured)";
    selectTag.note = std::to_string(shownAfterTag) + " files shown";
    open.note = "of which the damage check (PRAGMA quick_check(1)) alone takes " +
                bench::formatSeconds(bench::median(damageCheck));
    keystroke.note = std::to_string(shownAfterFilter) + " files shown";
    matchAll.note = std::to_string(shownAfterMatchAll) + " files shown";
    exclude.note = std::to_string(shownAfterExclude) + " files shown";
    bench::printTable("Lists (" + std::to_string(runs) + " interleaved runs, medians)",
                      {open, openUnchecked, selectTag, matchAll, exclude, keystroke, fitsIn,
                       sorts[0].row, sorts[1].row, sorts[2].row, sorts[3].row});
    return 0;
}
