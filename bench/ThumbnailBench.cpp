// One thumbnail (the thumbnailer process run on a model file, as the cache and file managers run
// it) against Model::load of the same file in the render window, for the corpus's printer parts.
#include <glad/gl.h>

#include <FL/Fl.H>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/ChildProcess.h"
#include "thumbnails/ThumbnailCache.h"
#include "viewer/FLTKObjectViewer.h"

namespace fs = std::filesystem;

namespace {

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

}  // namespace

int main() {
    const std::vector<fs::path> parts = printerParts();
    if (parts.empty()) {
        bench::say(std::string("No printer parts under ") + MESHKEEP_CORPUS_DIR + "/printers");
        return 1;
    }
    const int runs = bench::repetitions(3);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("thumbnails");
    const std::string thumbnailer = thumbnailerProgramPath();

    FLTKObjectViewer viewer(0, 0, 500, 580);
    viewer.show();
    for (int i = 0; i < 200 && !viewer.visible(); ++i) {
        Fl::wait(0.01);
    }
    if (!viewer.makeContextCurrentForLoad()) {
        return 3;
    }

    std::vector<bench::Row> rows;
    for (const fs::path& part : parts) {
        rows.push_back({"one 256-px thumbnail, " + part.filename().string() + " (" +
                            std::to_string(fs::file_size(part) / 1000) + " kB)",
                        {},
                        "Model::load of the same file",
                        {},
                        1.5,
                        ""});
    }
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string output = (scratch.path() / "thumbnail.png").string();
            bool drawn = false;
            rows[i].seconds.push_back(bench::timeSeconds([&] {
                const platform::ChildOutcome outcome =
                    platform::runChildProcess(thumbnailer, {"-s", "256", parts[i].string(), output},
                                              kThumbnailerTimeLimit, std::size_t(1) << 20);
                drawn = outcome.ending == platform::ChildEnding::Exited && outcome.exitCode == 0;
            }));
            if (!drawn) {
                rows[i].note = "the thumbnailer failed";
            }
            bench::QuietConsole quiet;
            rows[i].baselineSeconds.push_back(bench::timeSeconds([&] {
                viewer.model->load(parts[i].string());
                glFinish();
            }));
        }
    }
    bench::printTable("Thumbnails (" + std::to_string(runs) + " interleaved runs, medians)", rows);
    return 0;
}
