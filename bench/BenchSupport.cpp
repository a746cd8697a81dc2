/*
 * Times work, reduces samples to medians and prints them, silences the console, reads memory
 * figures, reruns the executable and brings up windows for the benchmarks. Report text goes
 * through say to a duplicate of descriptor 1, which QuietConsole makes sure exists before it
 * redirects that descriptor, so tables come out even while the console is quiet. Samples stay raw
 * in each Row until printTable takes their medians. A child started by runSelf has the pipe as its
 * descriptor 1, so whatever it reports there becomes the returned string.
 */
#include "BenchSupport.h"

#include <FL/Fl.H>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "app/MainWindow.h"
#include "viewer/FLTKObjectViewer.h"

namespace bench {

namespace {

// The real standard output, kept open while QuietConsole points fd 1 elsewhere.
int tableOutput() {
    // Duplicated once, on the first call, so that call has to come while descriptor 1 is still the
    // real output.
    static const int fd = dup(1);
    return fd;
}

void writeAll(int fd, const std::string& text) {
    size_t written = 0;
    // A write may take fewer bytes than offered, so the loop goes on from the first unwritten
    // byte; an error ends it without a report.
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            return;
        }
        written += static_cast<size_t>(n);
    }
}

}  // namespace

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timeSeconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return secondsSince(start);
}

// The copy is sorted, so the caller's samples keep their run order. {4, 1, 3, 2} gives (2 + 3) / 2
// = 2.5; no samples give 0, which printTable treats as having no baseline.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string formatSeconds(double seconds) {
    char text[32];
    if (seconds < 0.01) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1000);
    } else {
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    }
    return text;
}

void say(const std::string& line) {
    // The line bypasses the stream's buffer, so text already waiting there has to go out first to
    // keep its place.
    std::cout.flush();
    writeAll(tableOutput(), line + "\n");
}

void printTable(const std::string& title, const std::vector<Row>& rows) {
    std::ostringstream out;
    out << "\n### " << title << "\n\n";
    out << "| measurement | median | baseline | baseline median | ratio | goal | runs |\n";
    out << "|---|---:|---|---:|---:|---|---:|\n";
    for (const Row& row : rows) {
        const double figure = median(row.seconds);
        const double base = median(row.baselineSeconds);
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f", base > 0 ? figure / base : 0.0);
        std::string goal = "-";
        // The goal is tested on the unrounded ratio: 1.504 prints as 1.50 yet misses a goal of
        // 1.50. A zero baseline prints 0.00 and counts as not met.
        if (row.goal > 0) {
            char text[48];
            std::snprintf(text, sizeof text, "≤ %.2f: %s", row.goal,
                          base > 0 && figure / base <= row.goal ? "met" : "NOT met");
            goal = text;
        }
        out << "| " << row.measurement << " | " << formatSeconds(figure) << " | " << row.baseline
            << " | " << formatSeconds(base) << " | " << ratio << " | " << goal << " | "
            << row.seconds.size() << " |\n";
        if (!row.note.empty()) {
            out << "|   ↳ " << row.note << " | | | | | | |\n";
        }
    }
    say(out.str());
}

QuietConsole::QuietConsole() {
    tableOutput();
    // Text buffered before this point belongs on the real console; left unflushed, it would end up
    // in /dev/null.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    savedOutput_ = dup(1);
    savedError_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
}

QuietConsole::~QuietConsole() {
    // Flushed while the descriptors still lead to /dev/null, or lines from the quiet time would
    // appear once they are restored.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    dup2(savedOutput_, 1);
    dup2(savedError_, 2);
    close(savedOutput_);
    close(savedError_);
}

testing_support::TemporaryFolder scratchFolder(const std::string& purpose) {
    const char* chosen = std::getenv("MESHKEEP_BENCH_DIR");
    const std::filesystem::path parent = chosen != nullptr && *chosen != '\0'
                                             ? std::filesystem::path(chosen)
                                             : std::filesystem::temp_directory_path();
    return testing_support::TemporaryFolder(parent, "meshkeep-bench-" + purpose);
}

int repetitions(int fallback) {
    const char* value = std::getenv("MESHKEEP_BENCH_REPEAT");
    // Text that is no number converts to 0, so it falls back just as zero and negative values do.
    if (value != nullptr && std::atoi(value) > 0) {
        return std::atoi(value);
    }
    return fallback;
}

namespace {

long long statusFigure(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The name must start the line. The kernel gives kB, so "VmRSS: 2048 kB" becomes 2,097,152
        // bytes; an absent line gives 0.
        if (line.rfind(name, 0) == 0) {
            return std::atoll(line.c_str() + name.size()) * 1024;
        }
    }
    return 0;
}

}  // namespace

long long peakResidentBytes() {
    return statusFigure("VmHWM:");
}

long long residentBytes() {
    return statusFigure("VmRSS:");
}

std::string runSelf(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], 1);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        static char self[] = "/proc/self/exe";
        argv.push_back(self);
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        // Reached when execv fails; _exit skips the exit handlers copied from the parent, and 127
        // makes the parent throw.
        _exit(127);
    }
    // While the parent held a write end, the read loop below would never see the end of the
    // output.
    close(pipeEnds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting: a child blocked on a full pipe could not exit.
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("benchmark child failed: " + result);
    }
    return result;
}

std::unique_ptr<MainWindow> showMainWindow() {
    WindowSettings settings;
    settings.width = 1010;
    settings.height = 730;
    auto window = std::make_unique<MainWindow>(settings);
    window->show();
    // Gives up after 200 waits of up to 0.01 s, about two seconds, and returns the window even if
    // it is not visible yet.
    for (int i = 0; i < 200 && !window->mainWindow->visible(); ++i) {
        Fl::wait(0.01);
    }
    return window;
}

bool showViewerForLoads(FLTKObjectViewer& viewer) {
    viewer.show();
    for (int i = 0; i < 200 && !viewer.visible(); ++i) {
        Fl::wait(0.01);
    }
    return viewer.makeContextCurrentForLoad();
}

}  // namespace bench
