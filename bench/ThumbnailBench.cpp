// Thumbnails of the corpus's printer parts: one thumbnail (a process per file, as file managers
// run the thumbnailer, and as the window makes the picture of the line under the pointer, with
// its thumbnailer kept running) against Model::load of the same file; the window's pool making
// 1,000 thumbnails against one process; and scrolling a 100,000-file list with pictures shown
// against the same list without them.
#include <glad/gl.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "background/BackgroundPool.h"
#include "lists/BrowserState.h"
#include "loader/LoaderLimits.h"
#include "platform/ChildProcess.h"
#include "thumbnails/ThumbnailCache.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/FileListBrowser.h"
#include "work/LibraryPictures.h"
#include "work/ListThumbnails.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPoolFiles = 1000;
constexpr std::size_t kListFiles = 100000;
// Lines of the long list that have pictures: more than the decoded pictures' bound holds.
constexpr std::size_t kPicturedLines = 8000;

std::vector<fs::path> printerParts() {
    std::vector<fs::path> parts;
    const fs::path printers = fs::path(MESHKEEP_CORPUS_DIR) / "printers";
    std::error_code error;
    if (!fs::is_directory(printers, error)) {
        return parts;
    }
    for (const auto& entry : fs::recursive_directory_iterator(printers)) {
        if (entry.is_regular_file()) {
            parts.push_back(entry.path());
        }
    }
    std::sort(parts.begin(), parts.end());
    return parts;
}

// Copies of `part` at many paths, each another file and so another thumbnail: hard links to one
// copy of the part in the scratch folder where the file system allows them, copies otherwise.
class PartCopies {
public:
    PartCopies(const fs::path& part, const fs::path& scratch)
        : original_(scratch / "originals" / part.filename()) {
        fs::create_directories(original_.parent_path());
        if (!fs::exists(original_)) {
            fs::copy_file(part, original_);
        }
    }
    void placeAt(const fs::path& target) const {
        fs::create_directories(target.parent_path());
        std::error_code error;
        fs::create_hard_link(original_, target, error);
        if (error) {
            fs::copy_file(original_, target);
        }
    }

private:
    fs::path original_;
};

bool runThumbnailer(const std::string& thumbnailer, const std::vector<std::string>& arguments,
                    std::size_t files) {
    const platform::ChildOutcome outcome = platform::runChildProcess(
        thumbnailer, arguments, kThumbnailerTimeLimit * static_cast<int>(files),
        std::size_t(1) << 20);
    return outcome.ending == platform::ChildEnding::Exited && outcome.exitCode == 0;
}

std::size_t picturesIn(const fs::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator entry(folder / "normal", error), end; !error && entry != end;
         entry.increment(error)) {
        count += entry->path().extension() == ".png" ? 1 : 0;
    }
    return count;
}

// Seconds per file for View / Make Pictures for the Library making pictures of `paths` in a pool
// of `poolSize` processes, into the empty cache `folder`.
double poolSecondsPerFile(const std::vector<std::string>& paths, std::size_t poolSize,
                          const fs::path& folder, const std::string& thumbnailer,
                          std::string& note) {
    BackgroundPool pool(poolSize);
    LibraryPictures pictures(paths, pool, ThumbnailCache(folder.string(), thumbnailer));
    const double seconds = bench::timeSeconds([&] {
        pictures.start();
        while (!pictures.finished()) {
            Fl::wait(0.005);
        }
    });
    const std::size_t made = picturesIn(folder);
    if (made != paths.size()) {
        note = std::to_string(made) + " of " + std::to_string(paths.size()) + " pictures made";
    }
    std::error_code error;
    fs::remove_all(folder, error);
    return seconds / static_cast<double>(paths.size());
}

// Seconds from resting the pointer on a line of `path` until the window has its large picture
// decoded, as the hover preview waits for it; negative when none came within a minute.
double hoveredPictureSeconds(ListThumbnails& thumbnails, const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    thumbnails.hovering(path);
    while (thumbnails.largePicture(path).state == PictureState::Waiting) {
        if (bench::secondsSince(start) > 60.0) {
            return -1.0;
        }
        // A short wait: a longer one would keep waiting after the turn that decoded it.
        Fl::wait(0.001);
    }
    const double seconds = bench::secondsSince(start);
    thumbnails.hovering(std::string());
    return thumbnails.largePicture(path).state == PictureState::Ready ? seconds : -1.0;
}

void drawn() {
    Fl::flush();
    XSync(fl_display, False);
    Fl::check();
}

// The list at `topLine`, drawn, and its pictures' turn of lookups taken.
void scrollTo(FileListBrowser& list, int topLine) {
    list.topline(topLine);
    list.redraw();
    drawn();
}

bool visiblePicturesReady(FileListBrowser& list, ListThumbnails& thumbnails, int linesInView) {
    for (int line = list.topline(); line < list.topline() + linesInView && line <= list.size();
         ++line) {
        const std::string* path = list.pathOfLine(line);
        if (path == nullptr || thumbnails.smallPicture(*path).state != PictureState::Ready) {
            return false;
        }
    }
    return true;
}

// Waits until the lines in view show their pictures; false, with the lines' states told, when
// they have not after a minute.
bool waitForVisiblePictures(FileListBrowser& list, ListThumbnails& thumbnails, int linesInView) {
    const auto start = std::chrono::steady_clock::now();
    while (!visiblePicturesReady(list, thumbnails, linesInView)) {
        if (bench::secondsSince(start) > 60.0) {
            std::string states = "Pictures not shown from line " + std::to_string(list.topline());
            for (int line = list.topline(); line < list.topline() + linesInView; ++line) {
                const std::string* path = list.pathOfLine(line);
                states +=
                    " " + std::to_string(line) + ":" +
                    (path == nullptr
                         ? std::string("none")
                         : std::to_string(static_cast<int>(thumbnails.smallPicture(*path).state)));
            }
            bench::say(states);
            return false;
        }
        Fl::wait(0.001);
    }
    return true;
}

// Seconds of one page step back and forth between `first` and the page below it, over `steps`.
double pageStepSeconds(FileListBrowser& list, int first, int page, int steps) {
    scrollTo(list, first);
    scrollTo(list, first + page);
    return bench::timeSeconds([&] {
               for (int i = 0; i < steps; ++i) {
                   scrollTo(list, i % 2 == 0 ? first : first + page);
               }
           }) /
           steps;
}

// In a process of its own, so that its resident memory is the list's alone.
int scrollingBench(const fs::path& scratch, const fs::path& part, int runs) {
    const std::string thumbnailer = thumbnailerProgramPath();
    const fs::path folder = scratch / "list-cache" / "thumbnails";
    const fs::path models = scratch / "list-models";
    FileList files;
    files.reserve(kListFiles);
    const PartCopies copies(part, scratch);
    for (std::size_t i = 0; i < kListFiles; ++i) {
        const std::string name = "part-" + std::to_string(i) + part.extension().string();
        const fs::path target = models / std::to_string(i / 1000) / name;
        copies.placeAt(target);
        files.emplace_back(name, target.string());
    }
    // One real picture, written for every pictured line with the cache's own texts.
    const fs::path made = scratch / "list-picture.png";
    if (!runThumbnailer(thumbnailer, {"-s", "128", part.string(), made.string()}, 1)) {
        bench::say("The thumbnailer failed on " + part.string());
        return 1;
    }
    const PngFile picture = readPngFile(made.string(), thumbnailPixels(ThumbnailSize::Large));
    const ThumbnailCache cache(folder.string(), thumbnailer);
    const double writing = bench::timeSeconds([&] {
        for (std::size_t i = 0; i < kPicturedLines; ++i) {
            const ThumbnailSource source = thumbnailSourceOf(files[i].second);
            writePngFile(cache.pictureToMake(source, ThumbnailSize::Normal), picture.image,
                         thumbnailTexts(source));
        }
    });

    Fl_Window window(220, 520, "Thumbnails bench");
    auto* list = new FileListBrowser(10, 10, 200, 500);
    list->color(FL_WHITE);
    window.end();
    const long long residentEmpty = bench::residentBytes();
    list->showFiles(files);
    window.show();
    for (int i = 0; i < 200 && !window.visible(); ++i) {
        Fl::wait(0.01);
    }
    BackgroundPool pool(defaultPoolSize());
    // The lines past the pictured ones are asked for but not made: the steps measure drawing.
    pool.pause(BackgroundWork::Thumbnails);
    ListThumbnails thumbnails(pool, cache);
    list->useThumbnails(&thumbnails, false);
    drawn();
    const long long residentListed = bench::residentBytes();

    constexpr int kSteps = 60;
    fl_font(list->textfont(), list->textsize());
    const int plainPage = 500 / std::max(1, fl_height());
    const int picturedPage = 500 / FileListBrowser::kPictureLineHeight;
    bench::Row step{"a page step of the 100,000-file list with pictures, those in view decoded",
                    {},
                    "the same step without pictures",
                    {},
                    2.0,
                    ""};
    const int near = static_cast<int>(kPicturedLines) - 4 * picturedPage;
    long long residentPictured = 0;
    double walking = 0.0;
    for (int run = 0; run < runs; ++run) {
        list->showThumbnails(false);
        step.baselineSeconds.push_back(pageStepSeconds(*list, near, plainPage, kSteps));
        list->showThumbnails(true);
        if (run == 0) {
            // Every pictured line in view once, each page waited for until its pictures show:
            // more pictures than the bound holds pass through the decoded cache.
            walking = bench::timeSeconds([&] {
                for (int top = 1; top + picturedPage <= static_cast<int>(kPicturedLines);
                     top += picturedPage) {
                    scrollTo(*list, top);
                    if (!waitForVisiblePictures(*list, thumbnails, picturedPage)) {
                        break;
                    }
                }
            });
            residentPictured = bench::residentBytes();
        }
        scrollTo(*list, near);
        scrollTo(*list, near + picturedPage);
        if (!waitForVisiblePictures(*list, thumbnails, picturedPage)) {
            step.note = "the pictures in view did not all show";
        }
        step.seconds.push_back(pageStepSeconds(*list, near, picturedPage, kSteps));
    }
    bench::printTable("Scrolling a 100,000-file list (" + std::to_string(runs) + " runs of " +
                          std::to_string(kSteps) + " steps, medians)",
                      {step});
    const double megabyte = 1024.0 * 1024.0;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Decoded pictures after walking %zu pictured lines: %.1f MB in %zu pictures "
                  "(bound %.0f MB). Resident set: %.1f MB with the empty list, %.1f MB with its "
                  "100,000 lines, %.1f MB after the walk (peak %.1f MB). Walk: %.1f s; writing "
                  "the %zu cache files beforehand: %.1f s.",
                  kPicturedLines, thumbnails.decoded().bytes() / megabyte,
                  thumbnails.decoded().count(), thumbnails.decoded().byteLimit() / megabyte,
                  residentEmpty / megabyte, residentListed / megabyte, residentPictured / megabyte,
                  bench::peakResidentBytes() / megabyte, walking, kPicturedLines, writing);
    bench::say(text);
    list->useThumbnails(nullptr, false);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--scroll") {
        return scrollingBench(argv[2], argv[3], bench::repetitions(3));
    }
    const std::vector<fs::path> parts = printerParts();
    if (parts.empty()) {
        bench::say(std::string("No printer parts under ") + MESHKEEP_CORPUS_DIR + "/printers");
        return 1;
    }
    const int runs = bench::repetitions(3);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("thumbnails");
    // The user's own cache is left alone, Mesa's shader cache included.
    setenv("XDG_CACHE_HOME", (scratch.path() / "xdg-cache").c_str(), 1);
    const std::string thumbnailer = thumbnailerProgramPath();

    FLTKObjectViewer viewer(0, 0, 500, 580);
    if (!bench::showViewerForLoads(viewer)) {
        return 3;
    }

    std::vector<bench::Row> single;
    std::vector<bench::Row> hovered;
    std::vector<PartCopies> copies;
    for (const fs::path& part : parts) {
        const std::string name =
            part.filename().string() + " (" + std::to_string(fs::file_size(part) / 1000) + " kB)";
        single.push_back({"one 256-px thumbnail in a process of its own, " + name,
                          {},
                          "Model::load of the same file",
                          {},
                          1.5,
                          ""});
        hovered.push_back({"one 256-px thumbnail of the line under the pointer, " + name,
                           {},
                           "Model::load of the same file",
                           {},
                           1.5,
                           ""});
        copies.emplace_back(part, scratch.path());
    }
    // A first run fills Mesa's shader cache, as the first thumbnail after installing does.
    runThumbnailer(thumbnailer,
                   {"-s", "256", parts[0].string(), (scratch.path() / "warm.png").string()}, 1);
    // The window's pictures, in a pool of its own size; each measurement is of another copy
    // of the part, so that none is in the cache yet.
    BackgroundPool hoverPool(defaultPoolSize());
    ListThumbnails hoverThumbnails(
        hoverPool, ThumbnailCache((scratch.path() / "xdg-cache" / "hover").string(), thumbnailer));
    const auto hoverCopy = [&](std::size_t part, int run) {
        const fs::path target = scratch.path() / "hover-models" / std::to_string(run) /
                                std::to_string(part) / parts[part].filename();
        copies[part].placeAt(target);
        return target.string();
    };
    // The thumbnailer starts with the window's first picture, not with each.
    hoveredPictureSeconds(hoverThumbnails, hoverCopy(0, -1));
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            bool drawn = false;
            single[i].seconds.push_back(bench::timeSeconds([&] {
                drawn = runThumbnailer(
                    thumbnailer,
                    {"-s", "256", parts[i].string(), (scratch.path() / "thumbnail.png").string()},
                    1);
            }));
            if (!drawn) {
                single[i].note = "the thumbnailer failed";
            }
            const double hover = hoveredPictureSeconds(hoverThumbnails, hoverCopy(i, run));
            hovered[i].seconds.push_back(std::max(hover, 0.0));
            if (hover < 0.0) {
                hovered[i].note = "no picture came";
            }
            bench::QuietConsole quiet;
            const double load = bench::timeSeconds([&] {
                viewer.model->load(parts[i].string());
                glFinish();
            });
            single[i].baselineSeconds.push_back(load);
            hovered[i].baselineSeconds.push_back(load);
            // The viewer draws the model it loaded now, not inside the next measurement.
            Fl::flush();
            glFinish();
        }
    }
    bench::printTable("One thumbnail, a process per file as file managers run it (" +
                          std::to_string(runs) + " interleaved runs, medians)",
                      single);
    bench::printTable(
        "One thumbnail as the window makes the picture of the line under the "
        "pointer, its thumbnailer kept running (" +
            std::to_string(runs) + " interleaved runs, medians)",
        hovered);

    // The parts copied to 1,000 paths, made as View / Make Pictures for the Library makes them.
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < kPoolFiles; ++i) {
        const fs::path& part = parts[i % parts.size()];
        const fs::path target =
            scratch.path() / "pool-models" / std::to_string(i) / part.filename();
        copies[i % parts.size()].placeAt(target);
        paths.push_back(target.string());
    }
    // One process is timed on the first ten rounds of the parts, the same mix as the 1,000.
    const std::vector<std::string> singlePaths(
        paths.begin(),
        paths.begin() + static_cast<long>(std::min(paths.size(), 10 * parts.size())));
    const std::size_t poolSize = defaultPoolSize();
    // The parts are all small: as many thumbnailers run as the pool's memory share holds at the
    // small address space.
    const std::size_t atOnce = std::clamp<std::size_t>(
        defaultPoolMemoryShare() / kSmallModelAddressSpaceLimit, 1, poolSize);
    bench::Row throughput{
        "seconds per thumbnail, " + std::to_string(kPoolFiles) + " files in the pool of " +
            std::to_string(poolSize) + ", " + std::to_string(atOnce) + " at once",
        {},
        "the same with one process (" + std::to_string(singlePaths.size()) + " files)",
        {},
        1.0 / (0.7 * static_cast<double>(atOnce)),
        ""};
    const int poolRuns = std::min(runs, 3);
    for (int run = 0; run < poolRuns; ++run) {
        std::string note;
        throughput.baselineSeconds.push_back(poolSecondsPerFile(
            singlePaths, 1, scratch.path() / "xdg-cache" / "single", thumbnailer, note));
        throughput.seconds.push_back(poolSecondsPerFile(
            paths, poolSize, scratch.path() / "xdg-cache" / "pool", thumbnailer, note));
        if (!note.empty()) {
            throughput.note = note;
        }
    }
    bench::printTable("Pool throughput (" + std::to_string(poolRuns) +
                          " interleaved runs, medians; goal: at least 0.7 × the thumbnailers at "
                          "once × the single rate)",
                      {throughput});

    // The smallest part, so that the list's files cost little disk where links are refused.
    const fs::path smallest = *std::min_element(
        parts.begin(), parts.end(),
        [](const fs::path& a, const fs::path& b) { return fs::file_size(a) < fs::file_size(b); });
    bench::say(bench::runSelf({"--scroll", scratch.path().string(), smallest.string()}));
    return 0;
}
