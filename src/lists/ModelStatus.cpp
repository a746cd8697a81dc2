// The status bar's account of the model shown.
#include "lists/ModelStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <FL/Fl.H>

#include "database/DatabaseCalls.h"
#include "drawing/Surroundings.h"
#include "lists/BrowserState.h"
#include "lists/ReadFailures.h"
#include "platform/Platform.h"
#include "viewer/FLTKObjectViewer.h"
#include "viewer/Model.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

namespace {

// Turns a model's measurements into short texts and keeps the status bar in step with the viewer.
// A load starts in showFile and ends through showModelLoad in showLoad, which writes either the
// model's line and its stored facts or a failure. The free functions find the ShownModel through
// the viewer's user data. `shownLocation_` ties facts to the model in view, and an FLTK timer
// announces a slow load; starting, ending or clearing a model removes that timer.
constexpr int kMostDecimals = 6;

// Without a point the number is returned whole, or "100" would shrink to "1". With one, the search
// stops at the point at the latest: "20.50" gives "20.5", and "305.00" gives "305." and then
// "305".
std::string withoutTrailingZeros(std::string number) {
    if (number.find('.') == std::string::npos) {
        return number;
    }
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') {
        number.pop_back();
    }
    return number;
}

// 1234567 as "1,234,567".
std::string withThousands(std::size_t count) {
    std::string digits = std::to_string(count);
    // Works from the right, so an inserted comma does not shift the places still to come: for
    // 1234567 the commas go in at 4 and then at 1. Three digits or fewer start at 0 or below and
    // get none.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

bool fileExists(const std::string& location) {
    // With an error code the check does not throw; a location that cannot be examined counts as
    // not existing.
    std::error_code ignored;
    return std::filesystem::exists(location, ignored);
}

}  // namespace

ModelSummary summarizeModel(const Model& model) {
    ModelSummary summary;
    summary.size = model.trueSize;
    summary.triangles = model.triangleCount;
    summary.gridStep = plateGridStep(model.trueSize);
    return summary;
}

std::string formatMillimetres(float length) {
    // Zero is a real length and gives "0"; negative, infinite and NaN lengths give "?". It also
    // keeps them from the logarithm below.
    if (!std::isfinite(length) || length <= 0.0f) {
        return length == 0.0f ? "0" : "?";
    }
    int decimals = 2;
    // The first significant digit's place sets the decimals: 0.047 has its logarithm floored to
    // -2, so 1 + 2 = 3 decimals. At the cap of six, a length such as 0.0000001 prints as
    // "0.000000" and is trimmed to "0".
    if (length < 1.0f) {
        const int firstDigit = static_cast<int>(std::floor(std::log10(length)));
        decimals = std::min(kMostDecimals, 1 - firstDigit);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(length));
    return withoutTrailingZeros(text);
}

std::string formatBoxSize(double x, double y, double z) {
    return formatMillimetres(static_cast<float>(x)) + " \u00d7 " +
           formatMillimetres(static_cast<float>(y)) + " \u00d7 " +
           formatMillimetres(static_cast<float>(z));
}

namespace {

std::string formatListLength(double length) {
    // Lengths below 1, negative ones and those not finite take formatMillimetres' rules, "?"
    // included.
    if (!std::isfinite(length) || length < 1.0) {
        return formatMillimetres(static_cast<float>(length));
    }
    char text[64];
    // The choice is made before rounding: 99.96 still gets one decimal, prints as "100.0" and is
    // trimmed to "100".
    std::snprintf(text, sizeof text, "%.*f", length < 100.0 ? 1 : 0, length);
    return withoutTrailingZeros(text);
}

}  // namespace

std::string formatListBoxSize(double x, double y, double z) {
    // Thin spaces: the column stays narrow and the numbers still stand apart.
    return formatListLength(x) + "\u2009\u00d7\u2009" + formatListLength(y) + "\u2009\u00d7\u2009" +
           formatListLength(z);
}

std::string modelStatusText(const std::string& fileName, const ModelSummary& summary) {
    return fileName + " \u00b7 " + formatBoxSize(summary.size.x, summary.size.y, summary.size.z) +
           " mm \u00b7 " + withThousands(summary.triangles) +
           (summary.triangles == 1 ? " triangle" : " triangles") +
           (summary.gridStep > 0.0f ? " \u00b7 grid " + formatMillimetres(summary.gridStep) + " mm"
                                    : std::string());
}

std::string formatCubicMillimetres(double volume) {
    const double magnitude = std::fabs(volume);
    if (!std::isfinite(volume) || magnitude > kLargestModelVolume) {
        return "\u2014 mm\u00b3";
    }
    // The sign is set apart because formatMillimetres answers "?" to a negative number and
    // withThousands takes an unsigned one: -8000 becomes "-" and "8,000".
    const std::string sign = volume < 0.0 ? "-" : "";
    if (magnitude >= 100.0) {
        return sign + withThousands(static_cast<std::size_t>(std::llround(magnitude))) +
               " mm\u00b3";
    }
    return sign + formatMillimetres(static_cast<float>(magnitude)) + " mm\u00b3";
}

FactsStatus factsStatusOf(const ModelFactsRow& row) {
    FactsStatus status;
    if (!row.measured) {
        return status;
    }
    status.facts = formatCubicMillimetres(row.volume);
    if (row.closed) {
        status.facts += " \u00b7 closed";
    } else {
        status.warning = "not closed: may not print";
    }
    return status;
}

std::optional<ModelFactsRow> currentFactsOf(const std::string& location) {
    if (!databaseLoaded) {
        return std::nullopt;
    }
    std::optional<ModelFactsRow> row = databaseCalls->factsForLocation(location);
    std::int64_t size = 0;
    std::int64_t modified = 0;
    // The order matters: `row` is tested before its fields are read, and `size` and `modified` are
    // filled before they are compared. A file whose size and time cannot be read has no current
    // facts.
    if (!row || !platform::fileSizeAndTime(location, size, modified) || size != row->fileSize ||
        modified != row->fileTime) {
        return std::nullopt;
    }
    return row;
}

ShownModel::ShownModel(FLTKObjectViewer& viewer, StatusBar* statusBar)
    : viewer_(viewer), statusBar_(statusBar) {
    // shownModelOf casts this pointer back, so the viewer's user data must hold nothing but a
    // ShownModel or null.
    viewer_.user_data(this);
}

ShownModel::~ShownModel() {
    // The timer holds a bare pointer to this object and would otherwise fire after its end.
    // Clearing the user data makes later lookups return null.
    Fl::remove_timeout(sayLoading, this);
    viewer_.user_data(nullptr);
}

ShownModel* shownModelOf(const Fl_Widget* viewer) {
    return viewer != nullptr ? static_cast<ShownModel*>(viewer->user_data()) : nullptr;
}

void ShownModel::sayLoading(void* data) {
    auto* shown = static_cast<ShownModel*>(data);
    // The load may be over by the time the timer fires; then nothing is said.
    if (shown->statusBar_ && shown->viewer_.model->loading()) {
        shown->statusBar_->setModelText("Loading " + shown->loadingFileName_ + "\u2026",
                                        shown->loadingLocation_);
    }
}

void ShownModel::showFacts(const std::string& location) {
    // Facts may arrive for a file that is no longer in view; they must not be added to another
    // model's line.
    if (!statusBar_ || location != shownLocation_ || !databaseLoaded) {
        return;
    }
    const std::optional<ModelFactsRow> row = currentFactsOf(location);
    if (!row) {
        return;
    }
    const FactsStatus status = factsStatusOf(*row);
    statusBar_->setModelFacts(status.facts, status.warning);
}

void ShownModel::clear() {
    shownLocation_.clear();
    // A notice still waiting would write "Loading" into the field emptied below.
    Fl::remove_timeout(sayLoading, this);
    viewer_.clearModel();
    if (statusBar_) {
        statusBar_->clearModelText();
    }
}

void ShownModel::showLoad(const std::string& fileName, const std::string& location,
                          const ModelLoad& load) {
    Fl::remove_timeout(sayLoading, this);
    // Stays empty unless a model with triangles is reported below, so after a failure facts for
    // the earlier file are turned away.
    shownLocation_.clear();
    std::string failure;
    // What the reader said, below the path in the tooltip, when the sentence is not its own.
    std::string readerWords;
    if (!load.loaded) {
        if (fileExists(location)) {
            failure = plainReadFailureOf(location, load.error);
            readerWords = load.error;
        } else {
            failure = "File not found: " + location;
        }
        viewer_.clearModel();
    } else {
        const ModelSummary summary = summarizeModel(*viewer_.model);
        // A file can be read without error and still bring no triangles; that is reported as a
        // failure too.
        if (summary.triangles == 0) {
            failure = "This file holds nothing to draw";
        } else if (statusBar_) {
            statusBar_->setModelText(modelStatusText(fileName, summary), location);
            // Set before showFacts, which ignores a location other than the one shown.
            shownLocation_ = location;
            showFacts(location);
        }
    }
    if (!failure.empty() && statusBar_) {
        // The tooltip repeats the sentence itself when the reader left no words of its own.
        statusBar_->setModelFailure(
            failure, location + "\n" + (readerWords.empty() ? failure : readerWords));
    }
    viewer_.redraw();
}

void ShownModel::showFile(const std::string& fileName, const std::string& location) {
    // A timer left from the load before would announce this one too early.
    Fl::remove_timeout(sayLoading, this);
    // Through the viewer's account as it is when the load ends.
    viewer_.model->startLoad(location, [fileName, location](const ModelLoad& load) {
        // The names are captured by value because the load can outlast this call. The free
        // function looks the account up again, so nothing is said if it is gone by then.
        showModelLoad(fileName, location, load);
    });
    // The timer is set only while the load still runs. It reads the names when it fires, so they
    // are those of the latest load.
    if (viewer_.model->loading()) {
        loadingFileName_ = fileName;
        loadingLocation_ = location;
        Fl::add_timeout(kLoadingNoticeDelay, sayLoading, this);
    }
}

void showModelFacts(const std::string& location) {
    if (ShownModel* shown = shownModelOf(objectViewer.get())) {
        shown->showFacts(location);
    }
}

void showShownModelFacts() {
    if (ShownModel* shown = shownModelOf(objectViewer.get())) {
        shown->showShownFacts();
    }
}

void clearShownModel() {
    // The viewer must have its ShownModel by now; the result is used without a null check, as in
    // showModelFile.
    shownModelOf(objectViewer.get())->clear();
}

void showModelLoad(const std::string& fileName, const std::string& location,
                   const ModelLoad& load) {
    if (ShownModel* shown = shownModelOf(objectViewer.get())) {
        shown->showLoad(fileName, location, load);
    }
}

void showModelFile(const std::string& fileName, const std::string& location) {
    shownModelOf(objectViewer.get())->showFile(fileName, location);
}
