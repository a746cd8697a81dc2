// CPU time of the main window with a model loaded and no input, against the same window redrawn
// on every tick of the viewer's timer as it once was; each run in a fresh process.
#include <FL/Fl.H>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "browser/BrowserState.h"
#include "browser/WidgetHandles.h"
#include "viewer/FLTKObjectViewer.h"

namespace fs = std::filesystem;

namespace {

constexpr double kIdleSeconds = 10.0;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A wavy grid of `quads` × `quads` quads as a binary STL.
void writeModel(const fs::path& path, int quads) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    char header[80] = {};
    std::fwrite(header, 1, sizeof header, file);
    const std::uint32_t count = static_cast<std::uint32_t>(quads * quads * 2);
    std::fwrite(&count, sizeof count, 1, file);
    const auto corner = [](int x, int y) {
        return glm::vec3(x * 0.1f, y * 0.1f, std::sin(x * 0.2f) * std::cos(y * 0.2f));
    };
    for (int y = 0; y < quads; ++y) {
        for (int x = 0; x < quads; ++x) {
            for (const auto& [a, b, c] :
                 {std::array<glm::vec3, 3>{corner(x, y), corner(x + 1, y), corner(x + 1, y + 1)},
                  std::array<glm::vec3, 3>{corner(x, y), corner(x + 1, y + 1), corner(x, y + 1)}}) {
                const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
                const float values[12] = {n.x, n.y, n.z, a.x, a.y, a.z,
                                          b.x, b.y, b.z, c.x, c.y, c.z};
                std::fwrite(values, sizeof(float), 12, file);
                const std::uint16_t attributes = 0;
                std::fwrite(&attributes, sizeof attributes, 1, file);
            }
        }
    }
    std::fclose(file);
}

void redrawEveryTick(void*) {
    objectViewer->redraw();
    Fl::repeat_timeout(1.0 / 60, redrawEveryTick);
}

// One run in this fresh process: prints the CPU seconds of kIdleSeconds of idling.
int idle(const std::string& mode, const std::string& model) {
    // The window stays open while the process idles.
    const std::unique_ptr<MainWindow> window = bench::showMainWindow();
    {
        bench::QuietConsole quiet;
        if (!objectViewer->makeContextCurrentForLoad()) {
            return 3;
        }
        objectViewer->model->load(model);
    }
    if (objectViewer->model->meshes.empty()) {
        return 4;
    }
    objectViewer->redraw();
    const auto settle = std::chrono::steady_clock::now();
    while (bench::secondsSince(settle) < 1.0) {
        Fl::wait(0.01);
    }
    if (mode == "every-tick") {
        Fl::add_timeout(1.0 / 60, redrawEveryTick);
    }
    const double before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    while (bench::secondsSince(start) < kIdleSeconds) {
        Fl::wait(kIdleSeconds);
    }
    std::printf("%.6f\n", cpuSeconds() - before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--idle") {
        return idle(argv[2], argv[3]);
    }
    const int runs = bench::repetitions(2);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("idle");
    const fs::path model = scratch.path() / "model.stl";
    writeModel(model, 224);
    bench::Row idleRow{"idle main window, 100,352-triangle model, 10 s",
                       {},
                       "the same, redrawn on every tick",
                       {},
                       0.0,
                       ""};
    for (int run = 0; run < runs; ++run) {
        idleRow.baselineSeconds.push_back(
            std::stod(bench::runSelf({"--idle", "every-tick", model.string()})));
        idleRow.seconds.push_back(std::stod(bench::runSelf({"--idle", "changes", model.string()})));
    }
    const double share = bench::median(idleRow.seconds) / kIdleSeconds * 100.0;
    char note[128];
    std::snprintf(note, sizeof note,
                  "CPU time in %.0f s: %.2f%% of one core (goal: under 2%%: %s); redrawn on every "
                  "tick: %.1f%%",
                  kIdleSeconds, share, share < 2.0 ? "met" : "NOT met",
                  bench::median(idleRow.baselineSeconds) / kIdleSeconds * 100.0);
    idleRow.note = note;
    bench::printTable("Idle (" + std::to_string(runs) + " interleaved runs, medians; CPU seconds)",
                      {idleRow});
    return 0;
}
