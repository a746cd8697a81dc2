// CPU time and wake-ups of the main window with a model loaded and no input, shown and hidden,
// against the zero an idle program should cost; each run in a fresh process.
#include <FL/Fl.H>
#include <sys/resource.h>

#include <algorithm>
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
#include "lists/BrowserState.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/WidgetHandles.h"

namespace fs = std::filesystem;

namespace {

constexpr double kIdleSeconds = 30.0;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every return from a sleep is a voluntary context switch.
long wakeUps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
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

// One run in this fresh process: prints the CPU seconds and wake-ups of kIdleSeconds of idling,
// the window shown or (`hidden`) hidden.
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
    if (mode == "hidden") {
        window->mainWindow->hide();
        // The hiding's own events are handled before the measurement.
        const auto hidden = std::chrono::steady_clock::now();
        while (bench::secondsSince(hidden) < 1.0) {
            Fl::wait(0.01);
        }
    }
    const double before = cpuSeconds();
    const long wokenBefore = wakeUps();
    const auto start = std::chrono::steady_clock::now();
    while (bench::secondsSince(start) < kIdleSeconds) {
        Fl::wait(kIdleSeconds - bench::secondsSince(start));
    }
    std::printf("%.6f %ld\n", cpuSeconds() - before, wakeUps() - wokenBefore);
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
    const std::string span = std::to_string(static_cast<int>(kIdleSeconds)) + " s";
    std::vector<bench::Row> rows;
    for (const std::string mode : {"shown", "hidden"}) {
        bench::Row row{"idle main window " + mode + ", 100,352-triangle model, " + span,
                       {},
                       "an idle program: nothing",
                       {},
                       0.0,
                       ""};
        std::vector<double> wakes;
        for (int run = 0; run < runs; ++run) {
            std::istringstream result(bench::runSelf({"--idle", mode, model.string()}));
            double seconds = 0.0;
            double woken = 0.0;
            result >> seconds >> woken;
            row.seconds.push_back(seconds);
            row.baselineSeconds.push_back(0.0);
            wakes.push_back(woken);
        }
        const double share = bench::median(row.seconds) / kIdleSeconds * 100.0;
        // The wait that ends the measurement wakes the program once itself.
        const double woken = std::max(0.0, bench::median(wakes) - 1.0);
        const double perSecond = woken / kIdleSeconds;
        char note[160];
        std::snprintf(note, sizeof note,
                      "%.3f%% of one core, %.0f wake-ups in %s besides the measurement's own end "
                      "(%.2f a second); goal: none: %s",
                      share, woken, span.c_str(), perSecond,
                      woken == 0.0 && share < 0.1 ? "met" : "NOT met");
        row.note = note;
        rows.push_back(row);
    }
    bench::printTable("Idle (" + std::to_string(runs) + " runs, medians; CPU seconds)", rows);
    return 0;
}
