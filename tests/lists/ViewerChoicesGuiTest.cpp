/*
 * Builds MainWindow objects over settings held in memory and checks that the View menu, the stored
 * values and the viewer agree. Each test creates its settings before the window, because the
 * choices are taken from them when the window starts. Results are read from the globals
 * objectViewer and camera, from the marks on menu items and from the status bar. Menu picks go
 * through choose(), which looks its item up with itemOf().
 */
#include <gtest/gtest.h>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>

#include <string>

#include "app/MainWindow.h"
#include "lists/ViewerChoices.h"
#include "support/SettingsInMemory.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

namespace {

using testing_support::SettingsInMemory;

// find_item() compares the whole path with the labels as written, so the '&' and the bracketed
// text must match the menu exactly.
const char* const kUpAxisZ = "&View/Up Axis/Z (as printed)";
const char* const kUpAxisY = "&View/Up Axis/Y (as modelled)";

const Fl_Menu_Item* itemOf(const MainWindow& window, const char* path) {
    const Fl_Menu_Item* item = window.menuBar->find_item(path);
    // A non-fatal check, because gtest's ASSERT macros return without a value and compile only in
    // void functions.
    EXPECT_NE(item, nullptr) << path;
    return item;
}

std::string labelOf(const Fl_Widget& widget) {
    return widget.label() != nullptr ? widget.label() : "";
}

void choose(MainWindow& window, const char* path) {
    const Fl_Menu_Item* item = itemOf(window, path);
    ASSERT_NE(item, nullptr);
    // picked() handles the item as a user's choice: it updates a radio mark and runs the callback.
    window.menuBar->value(item);
    window.menuBar->picked(item);
}

TEST(ViewerChoices, UpAxisIsZByDefaultChosenInTheMenuAndRemembered) {
    SettingsInMemory settings;
    {
        // The inner block ends this window before the second is built; settings outlives both and
        // carries the choice across.
        MainWindow window{WindowSettings()};
        EXPECT_EQ(objectViewer->model->upAxis, UpAxis::Z);
        EXPECT_NE(itemOf(window, kUpAxisZ)->value(), 0);
        EXPECT_EQ(itemOf(window, kUpAxisY)->value(), 0);
        choose(window, kUpAxisY);
        EXPECT_EQ(objectViewer->model->upAxis, UpAxis::Y);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((settings.values[{"Viewer", "upAxis"}]), "y");
    }
    // The next start stands models Y up, and the menu says so.
    MainWindow window{WindowSettings()};
    EXPECT_EQ(objectViewer->model->upAxis, UpAxis::Y);
    EXPECT_NE(itemOf(window, kUpAxisY)->value(), 0);
    EXPECT_EQ(itemOf(window, kUpAxisZ)->value(), 0);
    choose(window, kUpAxisZ);
    EXPECT_EQ(objectViewer->model->upAxis, UpAxis::Z);
    EXPECT_EQ((settings.values[{"Viewer", "upAxis"}]), "z");
}

TEST(ViewerChoices, UnknownUpAxisSettingStandsModelsZUp) {
    SettingsInMemory settings;
    settings.values[{"Viewer", "upAxis"}] = "sideways";
    const MainWindow window{WindowSettings()};
    EXPECT_EQ(objectViewer->model->upAxis, UpAxis::Z);
}

TEST(ViewerChoices, LookFromMenuTurnsTheViewToEachSide) {
    SettingsInMemory settings;
    MainWindow window{WindowSettings()};
    const struct {
        const char* path;
        ViewSide side;
    } items[] = {{"&View/Look From/Front", ViewSide::Front},
                 {"&View/Look From/Back", ViewSide::Back},
                 {"&View/Look From/Left", ViewSide::Left},
                 {"&View/Look From/Right", ViewSide::Right},
                 {"&View/Look From/Top", ViewSide::Top},
                 {"&View/Look From/Bottom", ViewSide::Bottom},
                 {"&View/Look From/Start View", ViewSide::Start}};
    for (const auto& item : items) {
        // Turns the shared camera away first, so a pick that does nothing leaves it off the
        // expected view.
        camera.orbit(55.0f, 10.0f);
        choose(window, item.path);
        // The reference camera was never orbited, so equality also requires lookFrom() to keep no
        // trace of the earlier turn.
        Camera expected;
        expected.lookFrom(item.side);
        EXPECT_EQ(camera.position, expected.position) << item.path;
        EXPECT_EQ(camera.up, expected.up) << item.path;
    }
}

TEST(ViewerChoices, BackgroundSettingGivesAPlainColourOrSaysWhatIsWrongWithIt) {
    {
        SettingsInMemory settings;
        settings.values[{"Graphics", "background"}] = "#204060";
        const MainWindow window{WindowSettings()};
        ASSERT_TRUE(objectViewer->plainBackground.has_value());
        // The middle pair of #204060 is 0x40, or 64, so green is 64 / 255, about 0.251.
        EXPECT_NEAR(objectViewer->plainBackground->g, 64.0f / 255.0f, 1e-6f);
        EXPECT_EQ(labelOf(*window.statusBar->modelField()), "");
    }
    {
        SettingsInMemory settings;
        settings.values[{"Graphics", "background"}] = "light blue";
        const MainWindow window{WindowSettings()};
        EXPECT_FALSE(objectViewer->plainBackground.has_value());
        const std::string said = labelOf(*window.statusBar->modelField());
        EXPECT_NE(said.find("background=light blue"), std::string::npos) << said;
        EXPECT_EQ(window.statusBar->modelField()->labelcolor(), FL_RED);
    }
    SettingsInMemory none;
    const MainWindow window{WindowSettings()};
    EXPECT_FALSE(objectViewer->plainBackground.has_value());
}

}  // namespace
