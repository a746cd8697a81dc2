#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TemporaryFolder.h"

// What every benchmark shares: timing, medians, the printed table, scratch folders, a quiet
// console and memory figures.
class FLTKObjectViewer;
class MainWindow;

namespace bench {

// The real main window at the shipped size, shown and mapped by the X server.
std::unique_ptr<MainWindow> showMainWindow();
// Shows a viewer of its own, waits until it is mapped and makes its context current for model
// loads; false when there is no context.
bool showViewerForLoads(FLTKObjectViewer& viewer);

double secondsSince(std::chrono::steady_clock::time_point start);
// Runs `work` once and returns its wall-clock seconds.
double timeSeconds(const std::function<void()>& work);
double median(std::vector<double> values);

// One row of a result table: a measured figure against the baseline of the same run.
struct Row {
    std::string measurement;
    std::vector<double> seconds;
    std::string baseline;
    std::vector<double> baselineSeconds;
    // The largest ratio the goal allows; 0 when the row has no goal.
    double goal = 0.0;
    std::string note;
};

// Prints the rows as a Markdown table (medians, ratio, goal) on the real standard output, even
// while the console is quiet.
void printTable(const std::string& title, const std::vector<Row>& rows);
// A line on the real standard output.
void say(const std::string& line);

// Sends the program's own console lines to /dev/null while it lives.
class QuietConsole {
public:
    QuietConsole();
    ~QuietConsole();
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    int savedOutput_ = -1;
    int savedError_ = -1;
};

// A fresh folder named after `purpose` below MESHKEEP_BENCH_DIR, or below the system's
// temporary folder when that is unset; removed at the end.
testing_support::TemporaryFolder scratchFolder(const std::string& purpose);

// Repetitions: the default unless MESHKEEP_BENCH_REPEAT is set.
int repetitions(int fallback);

// Peak resident set of this process in bytes (VmHWM).
long long peakResidentBytes();
// Resident set of this process now, in bytes (VmRSS).
long long residentBytes();

// Runs this benchmark's own executable afresh with `arguments` and returns its standard output;
// a fresh process so that a peak of resident memory belongs to one measurement alone.
std::string runSelf(const std::vector<std::string>& arguments);

std::string formatSeconds(double seconds);

}  // namespace bench
