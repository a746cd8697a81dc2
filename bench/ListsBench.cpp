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
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SyntheticLibrary.h"
#include "app/CheckedLibrariesFile.h"
#include "app/DatabaseSelection.h"
#include "app/MainWindow.h"
#include "database/DatabaseCalls.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "lists/LibraryLists.h"
#include "lists/TagListContents.h"
#include "lists/ViewChoices.h"
#include "widgets/Dialogs.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryWork.h"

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

// A library made as the user makes one: the program's import of a generated tree of `count`
// model files, whose top folder "library" is a tag of every file.
void writeLibrary(const fs::path& library, const fs::path& scratch, size_t count) {
    const fs::path tree = scratch / "library";
    bench::generateLibrary(tree, count, 1);
    const fs::path work = scratch / "work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    // The import's logs land beside it; the scratch folder goes with the tree at the end.
    fs::current_path(work);
    {
        bench::QuietConsole quiet;
        databaseCalls->openDatabase(library.string());
        stlFileGrab.run(utf8ToWide(tree.string()));
        databaseCalls->db.close();
    }
    fs::current_path(before);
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

// In a fresh process: the main window with the library opened through "File/Select Database"
// and drawn; its resident memory in bytes on standard output.
int measureResident(const std::string& library) {
    const std::unique_ptr<MainWindow> window = bench::showMainWindow();
    LibraryChooser chooser(library);
    {
        bench::QuietConsole quiet;
        selectDatabaseCallback(nullptr, nullptr);
        drawPending();
    }
    for (int i = 0; i < 10; ++i) {
        Fl::wait(0.01);
    }
    std::cout << bench::residentBytes() << std::endl;
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--resident") {
        return measureResident(argv[2]);
    }
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = bench::repetitions(5);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("lists");
    const fs::path library = scratch.path() / "library.db";
    writeLibrary(library, scratch.path(), count);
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
    window->tagList->choices.hideTagsOnEveryFile = false;

    // Opens remember the libraries that passed the damage check, as the program's do.
    const fs::path checkedFile = scratch.path() / "checked-libraries";
    CheckedLibrariesFile checked(checkedFile.string());
    databaseCalls->checkedLibraries = &checked;

    const std::string files = std::to_string(count);
    bench::Row open{"open a " + files +
                        "-file library unchanged since it passed the damage check (queries, "
                        "both lists filled and drawn)",
                    {},
                    "plain SELECT of all files + bare list fill",
                    {},
                    1.5,
                    ""};
    bench::Row openChecked{"open it when it changed since (the whole damage check runs)",
                           {},
                           "the same baseline",
                           {},
                           0.0,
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
    bench::Row fitsIn{
        "a keystroke in \"Fits in (mm):\" (150x150x150, the first since the open: facts read)",
        {},
        "the same baseline",
        {},
        2.0,
        ""};
    bench::Row nextFitsIn{"the next keystroke in it (150x150x15, the facts kept)",
                          {},
                          "the same baseline",
                          {},
                          2.0,
                          ""};
    size_t shownNextFitting = 0;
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
    size_t shownAfterTag = 0;
    size_t shownAfterFilter = 0;
    std::size_t checksBefore = 0;
    std::size_t checksOfUnchangedOpens = 0;
    size_t shownAfterMatchAll = 0;
    size_t shownAfterExclude = 0;
    const auto narrowByTags = [&](std::vector<std::string> selected,
                                  std::vector<std::string> excluded, TagMatch match,
                                  bench::Row& row, double plain, size_t& shown) {
        selectedTags = std::move(selected);
        selectedTagsBrowser->excludedTags = std::move(excluded);
        selectedTagsBrowser->tagMatch = match;
        row.baselineSeconds.push_back(plain);
        row.seconds.push_back(bench::timeSeconds([] {
            showFilesForSelectedTags();
            refreshSelectedTags(fileBrowser->window());
            drawPending();
        }));
        shown = static_cast<size_t>(fileBrowser->size());
        selectedTags.clear();
        selectedTagsBrowser->excludedTags.clear();
        selectedTagsBrowser->tagMatch = TagMatch::Any;
        refreshSelectedTags(fileBrowser->window());
        showAllFiles();
        drawPending();
    };
    for (int run = 0; run < runs; ++run) {
        const double plain = baseline(library, plainList);
        open.baselineSeconds.push_back(plain);
        openChecked.baselineSeconds.push_back(plain);
        selectTag.baselineSeconds.push_back(plain);
        keystroke.baselineSeconds.push_back(plain);
        {
            bench::QuietConsole quiet;
            // Forgotten, as any write to the library would make it.
            fs::remove(checkedFile);
            openChecked.seconds.push_back(bench::timeSeconds([] {
                selectDatabaseCallback(nullptr, nullptr);
                drawPending();
            }));
            checksBefore = databaseCalls->damageChecksRun();
            open.seconds.push_back(bench::timeSeconds([] {
                selectDatabaseCallback(nullptr, nullptr);
                drawPending();
            }));
            checksOfUnchangedOpens += databaseCalls->damageChecksRun() - checksBefore;
            // The facts stay as written: the lists under measuring are the measuring
            // benchmark's, and these files' sizes and times differ from the written facts'.
            window->libraryWork->stopMeasuring();
        }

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

        window->fitsInInput->value("150x150x150");
        fitsIn.baselineSeconds.push_back(plain);
        fitsIn.seconds.push_back(bench::timeSeconds([&window] {
            fitsInCallback(window->fitsInInput.get(), nullptr);
            drawPending();
        }));
        shownFitting = static_cast<size_t>(fileBrowser->size());
        window->fitsInInput->value("150x150x15");
        nextFitsIn.baselineSeconds.push_back(plain);
        nextFitsIn.seconds.push_back(bench::timeSeconds([&window] {
            fitsInCallback(window->fitsInInput.get(), nullptr);
            drawPending();
        }));
        shownNextFitting = static_cast<size_t>(fileBrowser->size());
        window->fitsInInput->value("");
        fitsInCallback(window->fitsInInput.get(), nullptr);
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
    nextFitsIn.note = std::to_string(shownNextFitting) + " files shown";
    selectTag.note = std::to_string(shownAfterTag) + " files shown";
    open.note = "whole damage checks run by these opens: " + std::to_string(checksOfUnchangedOpens);
    keystroke.note = std::to_string(shownAfterFilter) + " files shown";
    matchAll.note = std::to_string(shownAfterMatchAll) + " files shown";
    exclude.note = std::to_string(shownAfterExclude) + " files shown";
    bench::printTable("Lists (" + std::to_string(runs) + " interleaved runs, medians)",
                      {open, openChecked, selectTag, matchAll, exclude, keystroke, fitsIn,
                       nextFitsIn, sorts[0].row, sorts[1].row, sorts[2].row, sorts[3].row});
    databaseCalls->checkedLibraries = nullptr;
    const long long resident = std::atoll(bench::runSelf({"--resident", library.string()}).c_str());
    bench::say("Resident memory of the program with the " + files +
               "-file library open: " + std::to_string((resident + (1 << 19)) >> 20) +
               " MiB (goal at 1,000,000 files: at most 400 MiB)");
    return 0;
}
