// What the status bar says about the model shown, and showing a file's model with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "database/ModelFacts.h"

class FLTKObjectViewer;
class Fl_Widget;
class Model;
class StatusBar;
struct ModelLoad;

// The size and triangle count of a model, as the status bar reports them.
struct ModelSummary {
    // Extent of the bounding box of the drawn triangles, in the file's units (millimetres for
    // STL and OBJ).
    glm::vec3 size{0.0f};
    std::size_t triangles = 0;
    // The spacing of the plate grid's lines under it, in millimetres; 0 for none.
    float gridStep = 0.0f;
};

// The whole model's box before it was scaled for the view, its triangles and its grid.
ModelSummary summarizeModel(const Model& model);

// A length in millimetres as the status bar writes it: two decimals at most, two significant
// digits below 1, no trailing zeros ("305", "20.5", "0.047").
std::string formatMillimetres(float length);

// A model's box as "<x> × <y> × <z>", each length as formatMillimetres writes it.
std::string formatBoxSize(double x, double y, double z);

// A model's box as the file list's Size column writes it, short enough to read at a glance: one
// decimal below 100 mm, whole millimetres from there ("63 × 29.2 × 4.9", "128 × 101 × 38", with
// thin spaces around "×"); below 1 mm as formatMillimetres writes it.
std::string formatListBoxSize(double x, double y, double z);

// "<file name> · <x> × <y> × <z> mm · <n> triangles · grid <step> mm" (without the grid where
// the summary has none).
std::string modelStatusText(const std::string& fileName, const ModelSummary& summary);

// A volume in cubic millimetres as the status bar writes it: whole and with thousands from
// 100 on, otherwise as formatMillimetres writes a length ("8,000 mm³", "0.52 mm³"); an unknown
// volume (NaN, or no volume of any model) as "— mm³".
std::string formatCubicMillimetres(double volume);

// What the left field adds for measured facts: the volume and "closed", or the volume and the
// warning for a mesh that is not closed ("not closed: may not print"). Nothing for a file that
// could not be measured.
struct FactsStatus {
    std::string facts;
    std::string warning;
};
FactsStatus factsStatusOf(const ModelFactsRow& row);

// The library's facts of the file at `location` while they are current (the file has the size
// and time it was measured at); none otherwise, or without a library.
std::optional<ModelFactsRow> currentFactsOf(const std::string& location);

// The status bar's account of the model the viewer shows and of the one it is loading, beside
// the viewer, whose user data it is while it lives; the functions below work through it.
class ShownModel {
public:
    // Tells `statusBar` (none when null) what `viewer` shows.
    ShownModel(FLTKObjectViewer& viewer, StatusBar* statusBar);
    ~ShownModel();
    ShownModel(const ShownModel&) = delete;
    ShownModel& operator=(const ShownModel&) = delete;

    void showFacts(const std::string& location);
    void showShownFacts() { showFacts(shownLocation_); }
    void clear();
    void showLoad(const std::string& fileName, const std::string& location, const ModelLoad& load);
    void showFile(const std::string& fileName, const std::string& location);

private:
    static void sayLoading(void* data);

    FLTKObjectViewer& viewer_;
    StatusBar* statusBar_;
    // Where the model shown was read from; empty when none is shown.
    std::string shownLocation_;
    // The file whose model is being read, named in the status bar once the wait is noticeable.
    std::string loadingFileName_;
    std::string loadingLocation_;
};

// The account of what `viewer` shows; null when the widget is null or has none.
ShownModel* shownModelOf(const Fl_Widget* viewer);

// Adds the facts of the file at `location`, when the library holds current ones, to the
// status bar's account of the model shown from there.
void showModelFacts(const std::string& location);
// The same for the model shown now, as when new facts were written.
void showShownModelFacts();

// Empties the view and the status bar's account of it.
void clearShownModel();

// How long a load runs before the status bar says it is loading.
constexpr double kLoadingNoticeDelay = 0.3;

// Says in the status bar what `load` of the file at `location` brought, and empties the view
// when it brought nothing.
void showModelLoad(const std::string& fileName, const std::string& location, const ModelLoad& load);

// Starts loading the file at `location` into the viewer, superseding a load in progress, and
// returns at once; from about kLoadingNoticeDelay on, the status bar says "Loading <name>…".
// When the load ends it says in the status bar what is shown, or in
// red why nothing is (in plain words, the reader's own in the tooltip); a file that cannot be shown
// leaves the view empty, never the model of another file.
void showModelFile(const std::string& fileName, const std::string& location);
