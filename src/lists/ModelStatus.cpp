// The status bar's account of the model shown.
#include "lists/ModelStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <FL/Fl.H>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "platform/Platform.h"
#include "viewer/FLTKObjectViewer.h"
#include "viewer/Model.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

namespace {

constexpr int kMostDecimals = 6;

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
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

// Where the model shown was read from; empty when none is shown.
std::string shownLocation;

// The file whose model is being read, named in the status bar once the wait is noticeable.
std::string loadingFileName;
std::string loadingLocation;

void sayLoading(void*) {
    StatusBar* statusBar = statusBarOf(objectViewer.get());
    if (statusBar && objectViewer->model->loading()) {
        statusBar->setModelText("Loading " + loadingFileName + "\u2026", loadingLocation);
    }
}

bool fileExists(const std::string& location) {
    std::error_code ignored;
    return std::filesystem::exists(location, ignored);
}

}  // namespace

ModelSummary summarizeModel(const Model& model) {
    ModelSummary summary;
    summary.size = model.trueSize;
    summary.triangles = model.triangleCount;
    return summary;
}

std::string formatMillimetres(float length) {
    if (!std::isfinite(length) || length <= 0.0f) {
        return length == 0.0f ? "0" : "?";
    }
    int decimals = 2;
    if (length < 1.0f) {
        const int firstDigit = static_cast<int>(std::floor(std::log10(length)));
        decimals = std::min(kMostDecimals, 1 - firstDigit);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(length));
    return withoutTrailingZeros(text);
}

std::string modelStatusText(const std::string& fileName, const ModelSummary& summary) {
    return fileName + " \u00b7 " + formatMillimetres(summary.size.x) + " \u00d7 " +
           formatMillimetres(summary.size.y) + " \u00d7 " + formatMillimetres(summary.size.z) +
           " mm \u00b7 " + withThousands(summary.triangles) +
           (summary.triangles == 1 ? " triangle" : " triangles");
}

std::string formatCubicMillimetres(double volume) {
    const double magnitude = std::fabs(volume);
    if (!std::isfinite(volume) || magnitude > kLargestModelVolume) {
        return "\u2014 mm\u00b3";
    }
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

void showModelFacts(const std::string& location) {
    StatusBar* statusBar = statusBarOf(objectViewer.get());
    if (!statusBar || location != shownLocation || !databaseLoaded) {
        return;
    }
    const std::optional<ModelFactsRow> row = databaseCalls->factsForLocation(location);
    std::int64_t size = 0;
    std::int64_t modified = 0;
    if (!row || !platform::fileSizeAndTime(location, size, modified) || size != row->fileSize ||
        modified != row->fileTime) {
        return;
    }
    const FactsStatus status = factsStatusOf(*row);
    statusBar->setModelFacts(status.facts, status.warning);
}

void showShownModelFacts() {
    showModelFacts(shownLocation);
}

void clearShownModel() {
    shownLocation.clear();
    Fl::remove_timeout(sayLoading);
    objectViewer->clearModel();
    if (StatusBar* statusBar = statusBarOf(objectViewer.get())) {
        statusBar->clearModelText();
    }
}

void showModelLoad(const std::string& fileName, const std::string& location,
                   const ModelLoad& load) {
    Fl::remove_timeout(sayLoading);
    shownLocation.clear();
    StatusBar* statusBar = statusBarOf(objectViewer.get());
    std::string failure;
    if (!load.loaded) {
        failure = fileExists(location) ? "Cannot read this file: " + load.error
                                       : "File not found: " + location;
        objectViewer->clearModel();
    } else {
        const ModelSummary summary = summarizeModel(*objectViewer->model);
        if (summary.triangles == 0) {
            failure = "This file holds nothing to draw";
        } else if (statusBar) {
            statusBar->setModelText(modelStatusText(fileName, summary), location);
            shownLocation = location;
            showModelFacts(location);
        }
    }
    if (!failure.empty() && statusBar) {
        statusBar->setModelFailure(failure, location + "\n" + failure);
    }
    objectViewer->redraw();
}

void showModelFile(const std::string& fileName, const std::string& location) {
    Fl::remove_timeout(sayLoading);
    objectViewer->model->startLoad(location, [fileName, location](const ModelLoad& load) {
        showModelLoad(fileName, location, load);
    });
    if (objectViewer->model->loading()) {
        loadingFileName = fileName;
        loadingLocation = location;
        Fl::add_timeout(kLoadingNoticeDelay, sayLoading);
    }
}
