// The background measuring: its throughput with the pool against one loader process, on a
// generated library and on real printer parts copied many times, and a keystroke in the file
// filter while the pool measures against the same keystroke without it.
#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/DatabaseSelection.h"
#include "app/MainWindow.h"
#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/FileListCallbacks.h"
#include "loader/LoaderLimits.h"
#include "support/ModelFiles.h"
#include "widgets/Dialogs.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryMeasuring.h"
#include "work/LibraryWork.h"

namespace fs = std::filesystem;

namespace {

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

// `count` small closed parts of different sizes, each a box with a few hundred triangles'
// worth of text, as many printed parts are at the small end.
std::vector<fs::path> writeGeneratedParts(const fs::path& folder, std::size_t count) {
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < count; ++i) {
        testing_support::Corners corners;
        for (int block = 0; block < 20; ++block) {
            const float at = static_cast<float>(block) * 12.0f;
            const testing_support::Corners box = testing_support::boxCorners(
                {at, 0, 0}, {at + 10.0f, 10.0f + static_cast<float>(i % 50), 3.5f});
            corners.insert(corners.end(), box.begin(), box.end());
        }
        const fs::path file =
            folder / ("set " + std::to_string(i / 100)) / ("part " + std::to_string(i) + ".stl");
        testing_support::writeBytes(file, testing_support::binaryStl(corners));
        files.push_back(file);
    }
    return files;
}

// The corpus's printer parts, each copied until there are `count` files.
std::vector<fs::path> copyCorpusParts(const fs::path& folder, std::size_t count) {
    std::vector<fs::path> originals;
    const fs::path corpus = fs::path(MESHKEEP_SOURCE_DIR) / ".." / "shared" / "corpus" / "printers";
    std::error_code error;
    for (fs::recursive_directory_iterator it(corpus, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) {
            originals.push_back(it->path());
        }
    }
    std::sort(originals.begin(), originals.end());
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < count && !originals.empty(); ++i) {
        const fs::path& original = originals[i % originals.size()];
        const fs::path copy = folder / ("copy " + std::to_string(i / originals.size())) /
                              (std::to_string(i) + " " + original.filename().string());
        fs::create_directories(copy.parent_path());
        fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
        files.push_back(copy);
    }
    return files;
}

void writeLibrary(const fs::path& library, const std::vector<fs::path>& files) {
    bench::QuietConsole quiet;
    databaseCalls->openDatabase(library.string());
    std::vector<WideString> paths;
    for (const fs::path& file : files) {
        paths.push_back(utf8ToWide(file.string()));
    }
    databaseCalls->stageFiles(paths);
    databaseCalls->importStagedFiles();
}

void forgetFacts() {
    databaseCalls->db.execute("DELETE FROM ModelFacts");
}

// One whole pass over the library open now, with `workers` loader processes.
double measuringPass(std::size_t workers, std::size_t& measured) {
    forgetFacts();
    return bench::timeSeconds([&] {
        BackgroundPool measuringPool(workers);
        LibraryMeasuring measuring(loaderProgramPath(), measuringPool);
        measuring.start();
        while (!measuring.finished()) {
            Fl::wait(0.01);
        }
        measured = measuring.measured();
    });
}

// Seconds per file of a pass of the pool, times the loaders it runs at once, against one
// loader's seconds per file: 1 when the pool scales perfectly, 1 / 0.7 at the goal. Every file of
// the benchmark's libraries is small: as many loaders run as the pool's memory share holds at
// the small address space.
std::vector<bench::Row> throughputRows(const std::string& name, const std::vector<fs::path>& files,
                                       const fs::path& library, int runs, std::size_t singleFiles) {
    writeLibrary(library, files);
    const std::size_t pool = defaultPoolSize();
    const std::size_t atOnce =
        std::clamp<std::size_t>(defaultPoolMemoryShare() / kSmallModelAddressSpaceLimit, 1, pool);
    bench::Row scaled{"pool of " + std::to_string(pool) + ", " + std::to_string(atOnce) +
                          " at once, " + name + ": s per file × " + std::to_string(atOnce),
                      {},
                      "one loader process: s per file",
                      {},
                      1.0 / 0.7,
                      ""};
    // One loader over the whole library would take minutes: it measures a first part of it.
    const fs::path singleLibrary = library.parent_path() / (library.stem().string() + "-one.db");
    for (int run = 0; run < runs; ++run) {
        std::size_t measured = 0;
        databaseCalls->openDatabase(library.string());
        const double poolSeconds = measuringPass(pool, measured);
        scaled.seconds.push_back(poolSeconds / static_cast<double>(measured) *
                                 static_cast<double>(atOnce));
        writeLibrary(singleLibrary,
                     std::vector<fs::path>(
                         files.begin(), files.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(singleFiles, files.size()))));
        const double singleSeconds = measuringPass(1, measured);
        scaled.baselineSeconds.push_back(singleSeconds / static_cast<double>(measured));
        fs::remove(singleLibrary);
    }
    scaled.note = std::to_string(files.size()) + " files with the pool, " +
                  std::to_string(std::min(singleFiles, files.size())) + " with one loader";
    return {scaled};
}

void drawPending() {
    Fl::flush();
    XSync(fl_display, False);
}

double keystroke() {
    fileFilterInput->value(".");
    const double seconds = bench::timeSeconds([] {
        fileFilterCallback(fileFilterInput.get(), nullptr);
        drawPending();
    });
    fileFilterInput->value("");
    fileFilterCallback(fileFilterInput.get(), nullptr);
    drawPending();
    return seconds;
}

}  // namespace

int main() {
    const int runs = bench::repetitions(3);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("measuring");
    const std::size_t generatedCount =
        std::getenv("MESHKEEP_BENCH_MEASURE_FILES") != nullptr
            ? static_cast<std::size_t>(std::atol(std::getenv("MESHKEEP_BENCH_MEASURE_FILES")))
            : 10000;
    std::vector<fs::path> generated;
    std::vector<fs::path> corpus;
    {
        bench::QuietConsole quiet;
        generated = writeGeneratedParts(scratch / "generated", generatedCount);
        corpus = copyCorpusParts(scratch / "corpus", 1400);
    }
    std::vector<bench::Row> rows;
    {
        bench::QuietConsole quiet;
        for (const bench::Row& row :
             throughputRows(std::to_string(generated.size()) + " generated parts", generated,
                            scratch / "generated.db", runs, 500)) {
            rows.push_back(row);
        }
        if (!corpus.empty()) {
            for (const bench::Row& row : throughputRows("printer parts of the corpus, copied",
                                                        corpus, scratch / "corpus.db", runs, 140)) {
                rows.push_back(row);
            }
        }
        databaseCalls->db.close();
    }

    // The window with the generated library, its file list filled.
    std::unique_ptr<MainWindow> window = bench::showMainWindow();
    const LibraryChooser chooser((scratch / "generated.db").string());
    bench::Row duringMeasuring{"a keystroke in the file filter while the pool measures",
                               {},
                               "the same keystroke, nothing measured",
                               {},
                               1.5,
                               ""};
    // Keystrokes in a row of each kind per run: a single one moves too much with the load.
    constexpr int kKeystrokesPerRun = 5;
    int keystrokesAfterThePass = 0;
    LibraryWork& work = *window->libraryWork;
    {
        bench::QuietConsole quiet;
        selectDatabaseCallback(nullptr, nullptr);
        for (int run = 0; run < runs; ++run) {
            work.stopMeasuring();
            for (int key = 0; key < kKeystrokesPerRun; ++key) {
                duringMeasuring.baselineSeconds.push_back(keystroke());
            }
            forgetFacts();
            work.startMeasuring();
            // Every loader of the pool busy and their replies coming in before a key is pressed.
            const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (work.measuring() && work.measuring()->measured() < 2 * defaultPoolSize() &&
                   std::chrono::steady_clock::now() < settle) {
                Fl::wait(0.01);
            }
            for (int key = 0; key < kKeystrokesPerRun; ++key) {
                duringMeasuring.seconds.push_back(keystroke());
                // A keystroke after the pass is no keystroke while measuring: it is counted.
                keystrokesAfterThePass += !work.measuring() || sharedBackgroundPool().running(
                                                                   BackgroundWork::Measuring) == 0;
                Fl::wait(0.0);
            }
        }
        work.stopMeasuring();
    }
    duringMeasuring.note = std::to_string(generated.size()) + "-file list, " +
                           std::to_string(kKeystrokesPerRun) + " keystrokes a run, " +
                           std::to_string(keystrokesAfterThePass) + " of them after the pass";
    rows.push_back(duringMeasuring);
    bench::printTable("Measuring (" + std::to_string(runs) + " interleaved runs, medians)", rows);
    window.reset();
    return 0;
}
