/*
 * Drives the real main window, its file list and its status bar by clicks and keys, and checks the
 * bar's texts, colours, tooltips and layout against the model drawn. Tests on the ModelLibrary
 * fixture import model files through the application's own callbacks with scripted dialog answers,
 * then choose lines and wait for the load before they read the bar. The StatusBarFields tests put
 * a bar alone in a small window, and StatusBarPlace checks the placing arithmetic without a
 * window. The fixture and its helpers share the application's global widgets, such as fileBrowser
 * and objectViewer, so the main window must exist before they are used.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DatabaseSelection.h"
#include "import/RunSTLGrab.h"
#include "lists/BrowserState.h"
#include "lists/ModelStatus.h"
#include "support/GuiSupport.h"
#include "support/LibraryWindow.h"
#include "support/ModelFiles.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/FileListBrowser.h"
#include "widgets/Look.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"
#include "work/LibraryWork.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedStream;
using testing_support::clickBrowserLine;
using testing_support::linesOf;
using testing_support::pressKey;
using testing_support::TemporaryFolder;
using testing_support::waitForModelLoad;
using testing_support::WindowPixels;

// The console line printed when the OBJ cube without normals is read. Counting it tells how many
// times such a file was loaded.
const char* const kNoNormals = "Mesh has no normals. Recalculating normals...";

// Gives the path of a fixture named relative to the viewer folder; importModels passes absolute
// paths by without it.
std::string viewerFixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

// A widget without a label returns null, from which a std::string must not be built, so null reads
// as "".
std::string labelOf(const Fl_Widget& widget) {
    return widget.label() != nullptr ? widget.label() : "";
}

// As with labels, a missing tooltip is null and reads as "". Tests that must tell null from empty
// look at the widget itself.
std::string tooltipOf(const Fl_Widget& widget) {
    return widget.tooltip() != nullptr ? widget.tooltip() : "";
}

// Pixels of the render window that are not its backdrop: the model, its plate and the axis
// cross, all drawn only while a model is shown.
int modelPixels() {
    // Draws first, so that the pixels read belong to the model now loaded and not to an earlier
    // frame.
    testing_support::drawNow(*objectViewer);
    const WindowPixels pixels(*objectViewer);
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            // The backdrop's colour is judged by row, hence the row and the height passed along.
            // The negated result adds 1 for a pixel of the model and 0 for backdrop.
            count += !testing_support::isViewerBackdrop(pixels.at(x, y), y, pixels.height());
        }
    }
    return count;
}

// Counts whole lines equal to the one given; a line that merely contains it is not counted.
int countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// A model file to import: copied from a fixture, or written with the given text.
struct LibraryModel {
    // The file's name in the imported folder, and the name its line in the list is looked up by.
    std::string name;
    // A name below the viewer fixtures or an absolute path. Empty means that the text is written
    // instead.
    std::string fixture;
    // Used only when the fixture is empty. With both empty, the file is written with no content,
    // which is how the cases of empty files are made.
    std::string text;
};

// The real main window at the shipped size, with a library imported from model files.
class ModelLibrary : public ::testing::Test {
protected:
    // The window is shown before any test runs, since clicks, keys and pixel checks need it on the
    // screen.
    void SetUp() override {
        window = testing_support::buildLibraryWindow();
        testing_support::showAndWait(*window->mainWindow);
    }

    void TearDown() override {
        // Fl::modal() is global and outlives a test. Hiding one modal window can bring up another
        // below it, so the loop goes on until none is left to hold back the next test's events.
        while (Fl::modal() != nullptr) {
            Fl::modal()->hide();
        }
    }

    // Fills the models folder, then picks the database and runs the import as the menu would, with
    // the dialogs' answers scripted beforehand. The names must differ from each other and from
    // files imported earlier in the test, because copy_file throws when its target exists. A
    // failed ASSERT ends only this helper, not the test that called it.
    void importModels(const std::vector<LibraryModel>& files) {
        fs::create_directories(models);
        for (const LibraryModel& file : files) {
            if (file.fixture.empty()) {
                folder.write("Models/" + file.name, file.text);
            } else {
                fs::copy_file(fs::path(file.fixture).is_absolute() ? file.fixture
                                                                   : viewerFixture(file.fixture),
                              models / file.name);
            }
        }
        CapturedStream output(std::cout);
        CapturedStream errors(std::cerr);
        // The answers are queued before the callbacks run: the database's path for the first
        // callback, the models folder for the second.
        dialogs.files = {(folder / "library.db").string(), models.string()};
        dialogs.choices = {1};
        selectDatabaseCallback(nullptr, nullptr);
        runFileLoaderCallback(nullptr, nullptr);
        // The list must hold one line for each file written, also for files that no reader can
        // load, or the later lookups by name would fail.
        ASSERT_EQ(fileBrowser->size(), static_cast<int>(files.size()));
        // Measuring goes on after the import returns. Waiting for it here keeps its work and its
        // messages out of what a test checks next.
        ASSERT_TRUE(testing_support::waitForMeasuring());
        // Forgets the questions of the import itself, so that a test that expects no dialog sees
        // only those asked afterwards.
        dialogs.asked.clear();
    }

    // Browser lines count from 1, so the second name found gives 1 + 1 = 2, and 0 is free to mean
    // that no line has the name. Of equal names the first is taken.
    int lineOf(const std::string& name) const {
        const std::vector<std::string> lines = linesOf(*fileBrowser);
        const auto found = std::find(lines.begin(), lines.end(), name);
        return found == lines.end() ? 0 : static_cast<int>(found - lines.begin()) + 1;
    }

    // Finds the line, clicks it and waits until the viewer has finished loading, so the bar and
    // the picture can be read as soon as this returns. The wait also ends for a file that fails to
    // load, which the failure tests rely on.
    void clickFile(const std::string& name) {
        const int line = lineOf(name);
        ASSERT_GT(line, 0) << name;
        ASSERT_TRUE(clickBrowserLine(*fileBrowser, line));
        ASSERT_TRUE(waitForModelLoad(*objectViewer->model));
    }

    // The label keeps the whole text even where the bar draws less of it; what is drawn comes from
    // StatusBar::shownText.
    std::string modelText() const { return labelOf(*window->statusBar->modelField()); }
    // A text too long for the model's field comes whole first in its tooltip, on a line of its own.
    std::string wholeTextIfShortened() const {
        Fl_Box& field = *window->statusBar->modelField();
        return StatusBar::shownText(field) == modelText() ? "" : modelText() + "\n";
    }

    // The one line selected, or 0 when there are none or several.
    int onlySelectedLine() const {
        // Keeps the first selected line and gives up with 0 at a second one, so a key that extends
        // the selection instead of moving it fails the tests.
        int found = 0;
        for (int line = 1; line <= fileBrowser->size(); ++line) {
            if (fileBrowser->selected(line)) {
                if (found != 0) {
                    return 0;
                }
                found = line;
            }
        }
        return found;
    }

    FileListBrowser& fileList() const { return *fileBrowser; }

    // A key, and the list drawn again as the user then sees it.
    void press(int key) {
        // Fl::check() handles waiting events and redraws, which the checks of the top line and of
        // displayed lines need. It also runs timers that are due, so the test of several quick
        // keys calls pressKey without it.
        pressKey(*window->mainWindow, key);
        Fl::check();
    }

    // Lets the keyed line's file be shown.
    void settle() {
        // The keyed line stays pending until the list hands it on for showing. Waiting for the
        // load first could return at once, before that load had even begun.
        ASSERT_TRUE(
            testing_support::runEventsUntil([this] { return fileList().pendingLine() == 0; }));
        ASSERT_TRUE(waitForModelLoad(*objectViewer->model));
    }

    // Members are built in this order and destroyed in reverse. The models path and the working
    // directory are made from the folder, so it comes first; the window comes last, so it is gone
    // before the dialogs and the folder are.
    TemporaryFolder folder;
    fs::path models = folder / "Models";
    testing_support::WorkingDirectory workingDirectory{folder.path()};
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// A place or a wanted size copied by value, so it stays as it was when the widget moves later. The
// resize tests use only w and h.
struct Geometry {
    int x, y, w, h;
};

Geometry geometryOf(const Fl_Widget& widget) {
    return {widget.x(), widget.y(), widget.w(), widget.h()};
}

void expectGeometry(const Fl_Widget& widget, Geometry expected) {
    EXPECT_EQ(widget.x(), expected.x);
    EXPECT_EQ(widget.y(), expected.y);
    EXPECT_EQ(widget.w(), expected.w);
    EXPECT_EQ(widget.h(), expected.h);
}

// The bar lies in the window, as wide as the render window allows, its fields filling it: the
// three side by side in a bar of one row; in one of two or three, the model's field across the
// first and the other two side by side in the second, the pictures' field and buttons in a third.
void expectBarUnderTheRenderWindow(const Fl_Window& mainWindow) {
    // Reads the global objectViewer, so the window passed must be the one that viewer belongs to.
    const StatusBar* statusBar = statusBarOf(&mainWindow);
    ASSERT_NE(statusBar, nullptr);
    EXPECT_EQ(statusBar->parent(), &mainWindow);
    EXPECT_EQ(statusBar->x(), objectViewer->x());
    // The bar stops at the window's right edge: a render window 500 wide at x 500 in a window 800
    // wide leaves min(500, 300) = 300.
    EXPECT_EQ(statusBar->w(), std::min(objectViewer->w(), mainWindow.w() - objectViewer->x()));
    EXPECT_GE(statusBar->y(), 0);
    EXPECT_LE(statusBar->y() + statusBar->h(), mainWindow.h());
    EXPECT_LE(statusBar->x() + statusBar->w(), mainWindow.w());
    const Fl_Widget* model = statusBar->modelField();
    // A row is 24 pixels high, so 48 and 72 stand for two and three rows, and a bar of no other
    // height than these and 24 is accepted.
    const bool twoRows = statusBar->h() == 48;
    const bool threeRows = statusBar->h() == 72;
    EXPECT_TRUE(threeRows || twoRows || statusBar->h() == 24) << statusBar->h();
    std::vector<std::vector<const Fl_Widget*>> rows;
    if (threeRows) {
        rows = {{model},
                {statusBar->workField(), statusBar->countsField()},
                {statusBar->picturesField(), statusBar->pauseButton(), statusBar->stopButton()}};
    } else if (twoRows) {
        rows = {{model}, {statusBar->workField(), statusBar->countsField()}};
    } else {
        rows = {{model, statusBar->workField(), statusBar->countsField()}};
    }
    // Walks the rows from the top and the fields from the left. Each field must start exactly
    // where the one before it ended, and the last must end at the bar's edge, so a gap fails as
    // surely as an overlap. In a bar of three rows each field is 72 / 3 = 24 high.
    int top = statusBar->y();
    for (const std::vector<const Fl_Widget*>& row : rows) {
        int left = statusBar->x();
        for (const Fl_Widget* field : row) {
            EXPECT_EQ(field->parent(), statusBar);
            EXPECT_EQ(field->x(), left);
            EXPECT_EQ(field->y(), top);
            EXPECT_EQ(field->h(), statusBar->h() / static_cast<int>(rows.size()));
            EXPECT_GT(field->w(), 0);
            left += field->w();
        }
        EXPECT_EQ(left, statusBar->x() + statusBar->w());
        top += row.front()->h();
    }
    EXPECT_EQ(top, statusBar->y() + statusBar->h());
    EXPECT_GT(model->w(), statusBar->workField()->w());
}

TEST_F(ModelLibrary, StatusBarSitsInTheStripUnderTheRenderWindowWithEmptyFields) {
    ASSERT_EQ(window->mainWindow->w(), 1010);
    ASSERT_EQ(window->mainWindow->h(), 730);
    const Geometry viewer = geometryOf(*objectViewer);
    // The bar starts 2 pixels below the render window's lower edge.
    const int barTop = viewer.y + viewer.h + 2;
    expectGeometry(*window->statusBar, {viewer.x, barTop, viewer.w, 72});
    // The model's text with its facts has the whole first row.
    expectGeometry(*window->statusBar->modelField(), {viewer.x, barTop, viewer.w, 24});
    expectBarUnderTheRenderWindow(*window->mainWindow);
    EXPECT_EQ(modelText(), "");
    EXPECT_EQ(labelOf(*window->statusBar->workField()), "");
    EXPECT_EQ(labelOf(*window->statusBar->countsField()), "");
    // Nothing else of the window lies in the strip.
    for (int i = 0; i < window->mainWindow->children(); ++i) {
        const Fl_Widget* child = window->mainWindow->child(i);
        if (child == window->statusBar.get() || child == window->menuBar.get()) {
            continue;
        }
        // A child is clear of the strip when it lies wholly to its left or right, or wholly above
        // or below it. Edges that touch count as clear, hence <= and >=.
        const bool besideInX =
            child->x() + child->w() <= viewer.x || child->x() >= viewer.x + viewer.w;
        const bool besideInY = child->y() + child->h() <= barTop || child->y() >= barTop + 72;
        EXPECT_TRUE(besideInX || besideInY) << labelOf(*child);
    }
}

// The lists, the viewer and the import reach the window's status bar and background work
// through any widget of the window, and the bar's work callbacks are given that work; a widget
// of another window reaches neither.
TEST_F(ModelLibrary, TheBarAndTheWorkAreFoundFromEveryWidgetOfTheWindowAndNoOther) {
    // The casts give the braced list a single element type; without them the loop could not deduce
    // one from pointers to different widget classes.
    for (const Fl_Widget* widget : {static_cast<const Fl_Widget*>(fileBrowser.get()),
                                    static_cast<const Fl_Widget*>(objectViewer.get()),
                                    static_cast<const Fl_Widget*>(tagFilterInput.get()),
                                    static_cast<const Fl_Widget*>(window->mainWindow.get())}) {
        EXPECT_EQ(statusBarOf(widget), window->statusBar.get()) << labelOf(*widget);
        EXPECT_EQ(libraryWorkOf(widget), window->libraryWork.get()) << labelOf(*widget);
    }
    // The model's account is the viewer's, and tells this bar.
    EXPECT_EQ(shownModelOf(objectViewer.get()), window->shownModel.get());
    EXPECT_EQ(shownModelOf(nullptr), nullptr);
    // FLTK hands user_data to a widget's callback, so an equal pointer here means that a click on
    // the field or a button acts on this window's work.
    EXPECT_EQ(window->statusBar->workField()->user_data(), window->libraryWork.get());
    EXPECT_EQ(window->statusBar->pauseButton()->user_data(), window->libraryWork.get());
    EXPECT_EQ(window->statusBar->stopButton()->user_data(), window->libraryWork.get());
    // Widgets made before end() become children of this window. The box is declared after it and
    // so destroyed first, taking itself out of the group, which would otherwise delete a widget
    // that lives on the stack.
    Fl_Window other(100, 100);
    Fl_Box box(0, 0, 10, 10);
    other.end();
    EXPECT_EQ(statusBarOf(&box), nullptr);
    EXPECT_EQ(libraryWorkOf(&box), nullptr);
    EXPECT_EQ(statusBarOf(nullptr), nullptr);
    EXPECT_EQ(libraryWorkOf(nullptr), nullptr);
}

TEST(StatusBarPlace, FollowsTheRenderWindowAndStaysInsideTheWindow) {
    struct Case {
        int width, height;
        Geometry expected;
    };
    // The render window passed below ends at 30 + 580 = 610, so the bar wants to start at 612. A
    // height of 684 leaves 72 pixels, three rows; 683 leaves 71, room for two; 659 leaves 47, room
    // for one. At 800 x 600 not even one row fits below, so the top becomes 600 - 24 = 576 and the
    // width 800 - 500 = 300. At 400 wide even x must give way: 399, with a width of 1.
    const Case cases[] = {
        {1010, 730, {500, 612, 500, 72}},
        {1200, 800, {500, 612, 500, 72}},
        // Room for one row only under the render window, for two, for three.
        {1010, 659, {500, 612, 500, 24}},
        {1010, 660, {500, 612, 500, 48}},
        {1010, 683, {500, 612, 500, 48}},
        {1010, 684, {500, 612, 500, 72}},
        // Too small for the shipped layout: moved up and narrowed to stay in the window.
        {800, 600, {500, 576, 300, 24}},
        {400, 300, {399, 276, 1, 24}},
    };
    for (const Case& shape : cases) {
        // The place is worked out from plain numbers alone, so sizes that a window manager might
        // refuse can be checked too.
        const WidgetPlace place = statusBarPlace({500, 30, 500, 580}, shape.width, shape.height);
        EXPECT_EQ(place.x, shape.expected.x) << shape.width << "x" << shape.height;
        EXPECT_EQ(place.y, shape.expected.y) << shape.width << "x" << shape.height;
        EXPECT_EQ(place.w, shape.expected.w) << shape.width << "x" << shape.height;
        EXPECT_EQ(place.h, shape.expected.h) << shape.width << "x" << shape.height;
    }
}

TEST_F(ModelLibrary, StatusBarFollowsTheRenderWindowWhenTheWindowIsResized) {
    // Grows the window to one and a half times 1010 x 730 and then shrinks it below that size,
    // both on the same window, so the second size also tests the way back.
    for (const Geometry size : {Geometry{0, 0, 1515, 1095}, Geometry{0, 0, 800, 600}}) {
        window->mainWindow->size(size.w, size.h);
        testing_support::drawNow(*window->mainWindow);
        // A window that did not take the size would make the checks below meaningless, so the test
        // stops here.
        ASSERT_EQ(window->mainWindow->w(), size.w);
        const Geometry viewer = geometryOf(*objectViewer);
        EXPECT_EQ(window->statusBar->x(), viewer.x) << size.w;
        EXPECT_EQ(window->statusBar->w(), viewer.w) << size.w;
        EXPECT_GE(window->statusBar->y(), viewer.y + viewer.h) << size.w;
        EXPECT_LE(window->statusBar->y() + window->statusBar->h(), size.h) << size.w;
    }
}

// The counts of a big library, the match mode among them, are read whole at the shipped size;
// the model's field keeps the rest, and the three fields still fill the bar side by side.
TEST(StatusBarFields, CountsFieldIsAsWideAsItsTextAndTheModelKeepsTheRest) {
    Fl_Window window(500, 24);
    StatusBar bar(0, 0, 500, 24);
    window.end();
    const std::string counts = "1,671 of 20,000 files \u00b7 312 tags \u00b7 Match All";
    bar.setCountsText(counts);
    // fl_width measures in the font last set, so the field's own font must be chosen first.
    fl_font(bar.countsField()->labelfont(), bar.countsField()->labelsize());
    EXPECT_GE(bar.countsField()->w(), static_cast<int>(fl_width(counts.c_str())));
    EXPECT_STREQ(bar.countsField()->tooltip(), counts.c_str());
    // However long the counts are, the model keeps at least a quarter of the bar, 125 of 500
    // pixels here.
    EXPECT_GE(bar.modelField()->w(), 500 / 4);
    EXPECT_EQ(bar.modelField()->w() + bar.workField()->w() + bar.countsField()->w(), 500);
    EXPECT_EQ(bar.countsField()->x() + bar.countsField()->w(), 500);
    // Without a text the field falls back to its usual share, 500 * 3 / 20 = 75 pixels, and its
    // tooltip is null again rather than an empty string.
    bar.setCountsText("");
    EXPECT_EQ(bar.countsField()->w(), 500 * 3 / 20);
    EXPECT_EQ(bar.countsField()->tooltip(), nullptr);
}

// In a bar of two rows a printer part's text with its facts is read whole (it is cut in a bar of
// one row this wide), and the work and the counts share the second row.
TEST(StatusBarFields, TwoRowsGiveTheModelsTextWithItsFactsTheWholeWidth) {
    Fl_Window window(500, 48);
    StatusBar bar(0, 0, 500, 48);
    window.end();
    bar.setModelText("x-carriage.stl \u00b7 52 \u00d7 91.5 \u00d7 15 mm \u00b7 7,200 triangles",
                     "/models/x-carriage.stl");
    bar.setModelFacts("33,664 mm\u00b3 \u00b7 closed", "");
    bar.setWorkText("Measuring 12 of 1,400 models");
    bar.setCountsText("1,671 of 20,000 files \u00b7 312 tags \u00b7 Match All");
    fl_font(bar.modelField()->labelfont(), bar.modelField()->labelsize());
    const int textWidth = static_cast<int>(fl_width(bar.modelField()->label()));
    EXPECT_LE(textWidth, bar.modelField()->w() - 8);
    // Beside shares of 75 and 50 pixels for the other two fields, one row would leave the model
    // 500 - 75 - 50 = 375. The text must be wider than that, or it would not show what the second
    // row gains.
    EXPECT_GT(textWidth, 500 - 500 * 3 / 20 - 500 / 10);
    EXPECT_EQ(bar.modelField()->w(), 500);
    EXPECT_EQ(bar.modelField()->h(), 24);
    for (const Fl_Box* field : {bar.workField(), bar.countsField()}) {
        EXPECT_EQ(field->y(), 24);
        EXPECT_EQ(field->h(), 24);
        EXPECT_GE(field->w(), static_cast<int>(fl_width(field->label()))) << field->label();
    }
    EXPECT_EQ(bar.workField()->x() + bar.workField()->w(), bar.countsField()->x());
    EXPECT_EQ(bar.countsField()->x() + bar.countsField()->w(), 500);
}

bool endsWith(const std::string& text, const std::string& end) {
    // The length is compared first because the sizes are unsigned: subtracting a longer end from a
    // shorter text would wrap round to a huge position.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool boxesOverlap(const Fl_Widget& a, const Fl_Widget& b) {
    // Boxes that only touch do not overlap: a field ending at x 100 and the next starting there
    // fail 100 < 100.
    return a.x() < b.x() + b.w() && b.x() < a.x() + a.w() && a.y() < b.y() + b.h() &&
           b.y() < a.y() + a.h();
}

// Every width a bar under the render window gets from the smallest window up, in one and in two
// rows: each field draws what fits in it, ended with "…" where the whole does not, the whole
// text in its tooltip then; the warning stays in sight, and no field lies on another.
TEST(StatusBarFields, LongTextsAreShortenedWithAnEllipsisAndWholeInTheirTooltips) {
    // Sets the application's fonts before anything is measured, since the widths decide where each
    // text is cut.
    applyLook();
    const std::string name = "Voron_2.4_350mm_Stealthburner_Printhead_Cable_Cover_Front_v3.stl";
    const std::string facts = "52 \u00d7 91.5 \u00d7 15 mm \u00b7 35,448 triangles";
    const std::string warning = "not closed: may not print";
    const std::string work = "Measuring 1,204 of 385,000 models in the library";
    const std::string counts = "385,000 of 385,000 files \u00b7 1,312 tags \u00b7 Match All";
    // Twelve bars in all: six widths, each with one row of 24 pixels and with two.
    for (const int height : {24, 48}) {
        for (const int width : {260, 330, 420, 560, 800, 1100}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            Fl_Window window(width, height);
            StatusBar bar(0, 0, width, height);
            window.end();
            bar.setModelText(name + " \u00b7 " + facts, "/models/" + name);
            bar.setModelFacts("33,664 mm\u00b3", warning);
            bar.setWorkText(work);
            bar.setCountsText(counts);
            std::vector<Fl_Box*> fields = {bar.modelField(), bar.workField(), bar.countsField()};
            for (Fl_Box* field : fields) {
                SCOPED_TRACE(field->label());
                const std::string whole = field->label();
                const std::string shown = StatusBar::shownText(*field);
                fl_font(field->labelfont(), field->labelsize());
                // The box's own border takes part of the field, so the text drawn has to fit in
                // what is left inside it.
                EXPECT_LE(fl_width(shown.c_str()), field->w() - Fl::box_dw(field->box()));
                const std::string tooltip = field->tooltip() != nullptr ? field->tooltip() : "";
                // The model's text is told before its warning, which may be cut as well.
                const bool warningWhole = field == bar.modelField() && endsWith(shown, warning);
                // In the model's field the warning is drawn after the text. It is taken off here,
                // so that what remains can be compared with the label and its ellipsis looked for
                // at the end.
                const std::string drawnText =
                    warningWhole ? shown.substr(0, shown.size() - warning.size()) : shown;
                if (drawnText != whole) {
                    // When the warning is cut as well, the ellipsis that ends the model's text may
                    // stand in the middle of what is drawn, so it is looked for anywhere. In the
                    // other cases it must be the last character.
                    EXPECT_TRUE(field == bar.modelField() && !warningWhole
                                    ? drawnText.find("\u2026") != std::string::npos
                                    : endsWith(drawnText, "\u2026"))
                        << drawnText;
                    // rfind from position 0 can match only at the very start, so this asks that
                    // the tooltip begin with the whole text.
                    EXPECT_EQ(tooltip.rfind(whole, 0), 0u) << tooltip;
                }
            }
            // The warning is told whole wherever it fits beside a third of the field.
            fl_font(bar.modelField()->labelfont(), bar.modelField()->labelsize());
            // In a two-row bar 800 wide the model's field is 800 wide as well. Two thirds of that
            // are 533 pixels, so a warning narrower than 521 must be drawn whole there.
            if (fl_width(warning.c_str()) + 12 < bar.modelField()->w() * 2 / 3) {
                EXPECT_TRUE(endsWith(StatusBar::shownText(*bar.modelField()), warning));
            }
            EXPECT_NE(std::string(bar.modelField()->tooltip()).find("/models/" + name),
                      std::string::npos);
            // Starting j at i + 1 compares each pair of fields once and no field with itself.
            for (std::size_t i = 0; i < fields.size(); ++i) {
                EXPECT_LE(fields[i]->x() + fields[i]->w(), width);
                for (std::size_t j = i + 1; j < fields.size(); ++j) {
                    EXPECT_FALSE(boxesOverlap(*fields[i], *fields[j])) << i << " " << j;
                }
            }
            // The warning's colour is drawn only inside the model's field.
            testing_support::showAndWait(window);
            testing_support::drawNow(window);
            const WindowPixels pixels(window);
            unsigned char red = 0;
            unsigned char green = 0;
            unsigned char blue = 0;
            Fl::get_color(StatusBar::kWarningColour, red, green, blue);
            int warningPixels = 0;
            const Fl_Box& model = *bar.modelField();
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const auto pixel = pixels.at(x, y);
                    // Text edges are blended with the background, so only pixels within 11 steps
                    // of the warning's colour in each channel are taken as part of it.
                    if (std::abs(pixel.red - red) < 12 && std::abs(pixel.green - green) < 12 &&
                        std::abs(pixel.blue - blue) < 12) {
                        ++warningPixels;
                        EXPECT_TRUE(x >= model.x() && x < model.x() + model.w() && y >= model.y() &&
                                    y < model.y() + model.h())
                            << x << "," << y;
                    }
                }
            }
            // Without a single pixel of the warning found, the check of where they lie would pass
            // without having tested anything.
            EXPECT_GT(warningPixels, 0);
        }
    }
}

// A field whose whole text fits keeps its own tooltip alone; once cut short, the whole text comes
// first.
TEST(StatusBarFields, TheMeasuringFieldKeepsItsOwnTooltipAndAddsItsTextOnlyWhenCut) {
    applyLook();
    Fl_Window window(600, 24);
    StatusBar bar(0, 0, 600, 24);
    window.end();
    // The field's own tooltip is set before the first text, because the bar has to find it there
    // to keep it.
    bar.workField()->tooltip("Click to pause or go on measuring the models");
    bar.setWorkText("Measuring 3 of 9");
    EXPECT_STREQ(bar.workField()->tooltip(), "Click to pause or go on measuring the models");
    // Four hundred letters cannot fit in a bar 600 pixels wide, so the text is sure to be cut and
    // must come before the field's own tooltip, on a line of its own.
    bar.setWorkText(std::string(400, 'm'));
    EXPECT_EQ(std::string(bar.workField()->tooltip()),
              std::string(400, 'm') + "\nClick to pause or go on measuring the models");
}

TEST(StatusBarInAnotherWindow, IsPlacedUnderTheRenderWindowInsideAnySize) {
    for (const Geometry size : {Geometry{0, 0, 1200, 800}, Geometry{0, 0, 800, 600}}) {
        WindowSettings settings;
        settings.width = size.w;
        settings.height = size.h;
        // Here the window is built at its size from the settings, not resized to it, so the first
        // layout is what gets checked. Each round destroys its window before the next one is made.
        MainWindow window(settings);
        expectBarUnderTheRenderWindow(*window.mainWindow);
    }
}

TEST_F(ModelLibrary, ShownModelIsNamedWithItsSizeAndTrianglesAndItsPathAsTooltip) {
    importModels({{"box.stl", "box_x10_to_30_binary.stl", ""},
                  {"tetrahedron.stl", "tetrahedron_ascii.stl", ""},
                  {"cube.obj", "cube_without_normals.obj", ""}});
    struct Shown {
        std::string name;
        std::string text;
    };
    for (const Shown& shown :
         {Shown{"box.stl",
                "box.stl \u00b7 20 \u00d7 20 \u00d7 20 mm \u00b7 12 triangles \u00b7 grid 10 mm "
                "\u00b7 8,000 mm\u00b3 \u00b7 closed"},
          // A right tetrahedron with legs of 4 mm holds 4 * 4 * 4 / 6 mm³.
          Shown{"tetrahedron.stl",
                "tetrahedron.stl \u00b7 4 \u00d7 4 \u00d7 4 mm \u00b7 4 triangles \u00b7 grid 1 mm "
                "\u00b7 10.67 mm\u00b3 \u00b7 closed"},
          Shown{"cube.obj",
                "cube.obj \u00b7 20 \u00d7 20 \u00d7 20 mm \u00b7 12 triangles \u00b7 grid 10 mm "
                "\u00b7 8,000 mm\u00b3 \u00b7 closed"}}) {
        CapturedStream output(std::cout);
        clickFile(shown.name);
        EXPECT_EQ(modelText(), shown.text);
        // The path alone is expected when the text fits in its field. A shortened text comes
        // first, followed by a newline and then the path.
        EXPECT_EQ(tooltipOf(*window->statusBar->modelField()),
                  wholeTextIfShortened() + (models / shown.name).string());
        EXPECT_NE(window->statusBar->modelField()->labelcolor(), FL_RED);
        EXPECT_GT(modelPixels(), 0) << shown.name;
    }
    testing_support::saveScreenshot(*window->mainWindow, "status-bar-model");
}

TEST_F(ModelLibrary, ShownModelNamesTheStepOfThePlateGridUnderIt) {
    // Writes a cube from the origin to the given side as ASCII STL, so that the model's size, on
    // which the grid's step depends, is known exactly.
    const auto box = [](float side) {
        return testing_support::asciiStl(
            testing_support::boxCorners(glm::vec3(0), glm::vec3(side)));
    };
    importModels({{"pin.stl", "", box(1.0f)},
                  {"box_300mm.stl", "framing/box_300mm.stl", ""},
                  {"frame.stl", "", box(600.0f)}});
    struct Shown {
        std::string name;
        std::string grid;
    };
    for (const Shown& shown : {Shown{"pin.stl", "grid 1 mm"}, Shown{"box_300mm.stl", "grid 10 mm"},
                               Shown{"frame.stl", "grid 100 mm"}}) {
        clickFile(shown.name);
        const std::string text = modelText();
        EXPECT_NE(text.find(" triangles \u00b7 " + shown.grid), std::string::npos) << text;
        // Cuts off "grid " and reads the number that follows: "grid 10 mm" leaves "10 mm", where
        // stof stops at the blank and gives 10. The step told in the bar must be the one the
        // viewer draws with.
        EXPECT_EQ(objectViewer->model->plateGrid().step,
                  std::stof(shown.grid.substr(std::string("grid ").size())));
    }
}

struct FailureCase {
    // Ends the test's name and the screenshot's, so it must be unique and made of letters, digits
    // or underscores, as GoogleTest asks.
    std::string name;
    // A fixture "corpus/<path>" is copied from the shared corpus.
    LibraryModel file;
    // The sentence, with the file's path in place of "<path>".
    std::string reason;
    // The reader refuses the file with one console line, whose words the tooltip gives below
    // the path.
    bool readerRefuses;
    // The file is deleted once it is in the list, which leaves a line whose file is gone.
    bool removeAfterImport;
};

const char* const kCorpusMark = "corpus/";

class FailedLoad : public ModelLibrary, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedLoad, ClearsTheViewAndSaysWhyInRedInPlainWords) {
    const FailureCase& failure = GetParam();
    // The parameter is const and shared, so the fixture's path is filled in on a copy.
    LibraryModel file = failure.file;
    if (file.fixture.rfind(kCorpusMark, 0) == 0) {
        // Drops the 7 characters of "corpus/": "corpus/ply/empty.ply" becomes ply/empty.ply below
        // the corpus folder. The full path then goes to importModels, which leaves an absolute one
        // as it is.
        const fs::path corpusFile =
            fs::path(MESHKEEP_CORPUS_DIR) / file.fixture.substr(std::strlen(kCorpusMark));
        if (!fs::exists(corpusFile)) {
            // A machine without the corpus skips these cases instead of failing them.
            GTEST_SKIP() << "No model corpus at " << MESHKEEP_CORPUS_DIR;
        }
        file.fixture = corpusFile.string();
    }
    importModels({{"box.stl", "box_x10_to_30_binary.stl", ""}, file});
    const fs::path path = models / file.name;
    if (failure.removeAfterImport) {
        fs::remove(path);
    }
    // A good model is shown first. Without it, an empty view after the failure would not show that
    // anything had been cleared.
    clickFile("box.stl");
    ASSERT_GT(modelPixels(), 0);

    // The capture starts after the good model was loaded, so the lines counted below come from the
    // failing file alone.
    CapturedStream output(std::cout);
    clickFile(file.name);
    const std::vector<std::string> lines = output.lines();
    std::string reason = failure.reason;
    const std::string pathMark = "<path>";
    // Only known now, the real path takes the mark's place in the expected sentence; reasons
    // without the mark stay as they are.
    if (reason.find(pathMark) != std::string::npos) {
        reason.replace(reason.find(pathMark), pathMark.size(), path.string());
    }
    EXPECT_EQ(modelText(), reason);
    EXPECT_EQ(window->statusBar->modelField()->labelcolor(), FL_RED);
    const std::string tooltip = tooltipOf(*window->statusBar->modelField());
    if (failure.readerRefuses) {
        // The console keeps its own line for the failure, and the tooltip gives its words.
        ASSERT_EQ(lines.size(), 1u);
        // Packages ending in .3mf report under a prefix of their own, the other formats under
        // Assimp's. The prefix belongs to the console only and is cut off before the tooltip is
        // compared.
        const std::string prefix =
            file.name.find(".3mf") != std::string::npos ? "ERROR::3MF::" : "ERROR::ASSIMP::";
        ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
        EXPECT_EQ(tooltip,
                  wholeTextIfShortened() + path.string() + "\n" + lines[0].substr(prefix.size()));
    } else {
        EXPECT_NE(tooltip.find(path.string()), std::string::npos);
    }
    EXPECT_EQ(modelPixels(), 0);
    // Meshes may remain in the model after the failure, but none may still hold anything to draw.
    for (const Mesh& mesh : objectViewer->model->meshes) {
        EXPECT_EQ(mesh.indexCount(), 0u);
    }
    // The failure is told in the bar alone: no dialog may have asked or reported anything since
    // the import.
    EXPECT_TRUE(dialogs.asked.empty());
    testing_support::saveScreenshot(*window->mainWindow, "status-bar-" + failure.name);

    // The next file that can be shown is shown again, in the usual colour.
    clickFile("box.stl");
    EXPECT_GT(modelPixels(), 0);
    EXPECT_NE(window->statusBar->modelField()->labelcolor(), FL_RED);
}

// These sentences are compared with the bar's text as a whole, so a change of wording in the
// application has to be made here too.
const char* const kStlCutShort = "This STL file is damaged: it ends before its last triangle.";
const char* const kNotStl = "This file is not an STL model, or it is damaged beyond reading.";
const char* const kStlCountWrong =
    "This STL file is damaged: it holds more than its triangle count says.";
const char* const kNotThreeMf = "This 3MF package is damaged or is not a 3MF file.";
const char* const kEmpty = "This file is empty.";

// Each case gives its name, the file, the sentence, whether the reader refuses the file and
// whether the file is removed after the import. WithoutTriangles expects no refusal, since that
// file is read but has nothing to draw. The function at the end names each test after its case,
// for example EmptyStl, instead of by its number.
INSTANTIATE_TEST_SUITE_P(
    Files, FailedLoad,
    ::testing::Values(
        FailureCase{"NoteNamedStl", {"damaged.stl", "not_a_model.stl", ""}, kNotStl, true, false},
        FailureCase{"EmptyStl", {"empty.stl", "", ""}, kEmpty, true, false},
        FailureCase{"EmptyThreeMf", {"empty.3mf", "", ""}, kEmpty, true, false},
        FailureCase{"EmptyPly", {"empty.ply", "", ""}, kEmpty, true, false},
        FailureCase{"NoteNamedThreeMf",
                    {"note.3mf", "", "This is a note, not a model.\n"},
                    kNotThreeMf,
                    true,
                    false},
        FailureCase{"NoteNamedPly",
                    {"note.ply", "", "This is a note, not a model.\n"},
                    "This PLY file is damaged or is not a PLY file.",
                    true,
                    false},
        FailureCase{"WithoutTriangles",
                    {"no_facets.stl", "", "solid nothing\nendsolid nothing\n\n\n\n"},
                    "This file holds nothing to draw",
                    false,
                    false},
        FailureCase{"Missing",
                    {"gone.stl", "tetrahedron_ascii.stl", ""},
                    "File not found: <path>",
                    false,
                    true},
        FailureCase{"CorpusStlCutInAFacet",
                    {"cut.stl", "corpus/malformed/stl/truncated_binary_midfacet.stl", ""},
                    kStlCutShort,
                    true,
                    false},
        FailureCase{"CorpusStlHeaderOnly",
                    {"header.stl", "corpus/malformed/stl/truncated_binary_header_only.stl", ""},
                    kStlCutShort,
                    true,
                    false},
        FailureCase{"CorpusStlCountHuge",
                    {"huge.stl", "corpus/malformed/stl/binary_count_huge.stl", ""},
                    kStlCutShort,
                    true,
                    false},
        FailureCase{"CorpusStlCountTooSmall",
                    {"small.stl", "corpus/malformed/stl/binary_count_too_small.stl", ""},
                    kStlCountWrong,
                    true,
                    false},
        FailureCase{"CorpusStlRandomBytes",
                    {"random.stl", "corpus/malformed/stl/garbage_random.stl", ""},
                    kNotStl,
                    true,
                    false},
        FailureCase{"CorpusStlAsciiCutInAVertex",
                    {"ascii.stl", "corpus/malformed/stl/ascii_truncated_midfacet.stl", ""},
                    "This STL file is damaged: a number in it cannot be read.",
                    true,
                    false},
        FailureCase{"CorpusObjFaceOutOfRange",
                    {"faces.obj", "corpus/malformed/obj/face_index_out_of_range.obj", ""},
                    "This OBJ file is damaged: a face uses a corner the file lacks.",
                    true,
                    false},
        FailureCase{"CorpusObjEmpty",
                    {"empty.obj", "corpus/assimp-tests/invalid/empty.obj", ""},
                    kEmpty,
                    true,
                    false},
        FailureCase{"WordNamedObj",
                    {"word.obj", "", "hello\n"},
                    "This OBJ file is too short to hold a model.",
                    true,
                    false},
        FailureCase{"CorpusPictureNamedThreeMf",
                    {"picture.3mf", "corpus/malformed/stl/jpeg_renamed.stl", ""},
                    kNotThreeMf,
                    true,
                    false},
        FailureCase{"CorpusThreeMfOfAnUnknownPart",
                    {"metallic.3mf", "corpus/3mf/material/multiprop-metallic.3mf", ""},
                    "This 3MF file uses a part of the 3MF format that Meshkeep cannot read.",
                    true,
                    false},
        FailureCase{"CorpusPlyHeaderOnly",
                    {"header.ply", "corpus/ply/empty.ply", ""},
                    "This PLY file holds no mesh that can be read.",
                    true,
                    false}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

TEST_F(ModelLibrary, DownShowsTheNextModelAndUpThePreviousOne) {
    importModels({{"a_box.stl", "box_x10_to_30_binary.stl", ""},
                  {"b_tetrahedron.stl", "tetrahedron_ascii.stl", ""}});
    const int box = lineOf("a_box.stl");
    const int tetrahedron = lineOf("b_tetrahedron.stl");
    // The keys move down the list from whichever of the two comes first.
    const int first = std::min(box, tetrahedron);
    const int second = std::max(box, tetrahedron);
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, first));
    ASSERT_TRUE(waitForModelLoad(*objectViewer->model));
    // The keys go to the widget with the focus, so the click must have given it to the list.
    ASSERT_EQ(Fl::focus(), fileBrowser.get());
    const std::string firstText = modelText();
    const int firstPixels = modelPixels();

    press(FL_Down);
    EXPECT_EQ(onlySelectedLine(), second);
    // The selection follows the key at once, while the model is loaded only later; that is why
    // this is checked before settle().
    EXPECT_EQ(selectedFileLines, std::vector<int>{second});
    settle();
    // The bar's text must begin with the name on the line; the size and the other facts follow it.
    EXPECT_EQ(modelText().rfind(fileBrowser->text(second), 0), 0u) << modelText();
    EXPECT_NE(modelPixels(), firstPixels);

    press(FL_Up);
    EXPECT_EQ(onlySelectedLine(), first);
    settle();
    EXPECT_EQ(modelText(), firstText);
    EXPECT_EQ(modelPixels(), firstPixels);
}

TEST_F(ModelLibrary, SeveralDownsAtOnceLoadOnlyTheLineTheyStopOn) {
    std::vector<LibraryModel> files;
    for (int i = 1; i <= 6; ++i) {
        // The files have different names but the same content, so reading any of them prints the
        // same console line and the count below covers them all.
        files.push_back({"cube" + std::to_string(i) + ".obj", "cube_without_normals.obj", ""});
    }
    importModels(files);
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 1));
    ASSERT_TRUE(waitForModelLoad(*objectViewer->model));

    CapturedStream output(std::cout);
    for (int i = 0; i < 3; ++i) {
        pressKey(*window->mainWindow, FL_Down);
    }
    EXPECT_EQ(onlySelectedLine(), 4);
    EXPECT_EQ(fileList().pendingLine(), 4);
    // Nothing is read while the keys come.
    EXPECT_EQ(countOf(output.lines(), kNoNormals), 0);
    settle();
    EXPECT_EQ(countOf(output.lines(), kNoNormals), 1);
    EXPECT_EQ(fileList().pendingLine(), 0);
    EXPECT_EQ(modelText().rfind(fileBrowser->text(4), 0), 0u) << modelText();
    EXPECT_EQ(selectedFileLines, std::vector<int>{4});
}

TEST_F(ModelLibrary, HomeEndAndPageKeysMoveTheSelectionThroughALongList) {
    std::vector<LibraryModel> files;
    for (int i = 100; i < 200; ++i) {
        files.push_back({"part" + std::to_string(i) + ".stl", "tetrahedron_ascii.stl", ""});
    }
    importModels(files);
    const int last = fileBrowser->size();
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 1));
    ASSERT_TRUE(waitForModelLoad(*objectViewer->model));

    press(FL_End);
    EXPECT_EQ(onlySelectedLine(), last);
    EXPECT_TRUE(fileBrowser->displayed(last));
    press(FL_Down);
    EXPECT_EQ(onlySelectedLine(), last);
    press(FL_Home);
    EXPECT_EQ(onlySelectedLine(), 1);
    EXPECT_EQ(fileBrowser->topline(), 1);
    press(FL_Up);
    EXPECT_EQ(onlySelectedLine(), 1);

    // A page down goes to the foot of the lines in view without scrolling; the next one goes
    // as far again, and the list scrolls to show it.
    press(FL_Page_Down);
    const int pageEnd = onlySelectedLine();
    EXPECT_GT(pageEnd, 2);
    // Two pages must end before the last of the 100 lines, or the end of the list would cut the
    // second page short and the sum below would not hold.
    EXPECT_LT(2 * pageEnd, last);
    EXPECT_EQ(fileBrowser->topline(), 1);
    EXPECT_TRUE(fileBrowser->displayed(pageEnd));
    press(FL_Page_Down);
    EXPECT_EQ(onlySelectedLine(), 2 * pageEnd - 1);
    EXPECT_GT(fileBrowser->topline(), 1);
    EXPECT_TRUE(fileBrowser->displayed(2 * pageEnd - 1));
    press(FL_Page_Up);
    EXPECT_EQ(onlySelectedLine(), pageEnd);
    press(FL_Page_Up);
    press(FL_Page_Up);
    EXPECT_EQ(onlySelectedLine(), 1);
    press(FL_End);
    press(FL_Page_Down);
    EXPECT_EQ(onlySelectedLine(), last);

    // Only now may a file be shown, and it must be the one on the last line, not one that the keys
    // passed.
    settle();
    EXPECT_EQ(selectedFileLines, std::vector<int>{last});
    EXPECT_EQ(modelText().rfind(fileBrowser->text(last), 0), 0u) << modelText();
}

TEST_F(ModelLibrary, ClickAfterTheKeysShowsTheClickedLineNotTheKeyedOne) {
    importModels({{"a_box.stl", "box_x10_to_30_binary.stl", ""},
                  {"b_tetrahedron.stl", "tetrahedron_ascii.stl", ""},
                  {"c_cube.obj", "cube_without_normals.obj", ""}});
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 1));
    ASSERT_TRUE(waitForModelLoad(*objectViewer->model));
    press(FL_Down);
    ASSERT_TRUE(clickBrowserLine(*fileBrowser, 3));
    ASSERT_TRUE(waitForModelLoad(*objectViewer->model));
    settle();
    EXPECT_EQ(modelText().rfind(fileBrowser->text(3), 0), 0u) << modelText();
    EXPECT_EQ(selectedFileLines, std::vector<int>{3});
    // With Shift the keys keep the list's own meaning and show nothing new.
    pressKey(*window->mainWindow, FL_Up, FL_SHIFT);
    EXPECT_EQ(fileList().pendingLine(), 0);
}

}  // namespace
