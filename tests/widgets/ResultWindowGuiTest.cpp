/*
 * Shows an import's result window, presses its buttons by pointer clicks and checks what the
 * window then shows. One case passes empty details and expects no details button; the other passes
 * 200 skipped paths, opens the details window from its button and compares the list, the log's
 * name and the scrolling. The windows are shown before the clicks, since the clicks go by the
 * places of laid-out buttons.
 */
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <string>
#include <vector>

#include "support/GuiSupport.h"
#include "widgets/ResultWindow.h"

namespace {

using testing_support::clickAt;
using testing_support::runEventsUntil;

// Clicks the button's middle. FLTK gives a widget's place relative to its window, so the button
// must belong to the window passed.
void clickButton(Fl_Window& window, const Fl_Button& button) {
    clickAt(window, button.x() + button.w() / 2, button.y() + button.h() / 2);
}

TEST(ResultWindow, WithNothingSkippedHasOnlyItsOkButtonWhichClosesIt) {
    ResultWindow window("Import Results", "Imported /m/Models\nAdded 4 files.", ResultDetails());
    testing_support::showAndWait(window);
    EXPECT_EQ(window.detailsButton(), nullptr);
    EXPECT_STREQ(window.message()->label(), "Imported /m/Models\nAdded 4 files.");
    ASSERT_NE(window.okButton(), nullptr);
    EXPECT_STREQ(window.okButton()->label(), "OK");
    clickButton(window, *window.okButton());
    EXPECT_TRUE(runEventsUntil([&window]() { return !window.shown(); }, 10.0));
}

TEST(ResultWindow, DetailsListEverySkippedPathInAScrollableWindowAndNameTheirLog) {
    ResultDetails details;
    details.title = "Skipped while importing /m/Models";
    std::string text;
    for (int i = 1; i <= 200; ++i) {
        details.lines.push_back("/m/Models/bad" + std::to_string(i) +
                                "\uFFFD.stl \u2014 its name is not valid UTF-8");
        text += details.lines.back() + "\n";
    }
    details.savedIn = "/home/u/.local/state/meshkeep/skipped.txt";
    // A path longer than the narrowest window is kept whole on its line.
    const std::string folder =
        "/home/someone/Printers/VoronDesign/Voron-2/STLs/Electronics_Compartment";
    ResultWindow window("Import Results", "Imported " + folder + "\nAdded 0 files.", details);
    testing_support::showAndWait(window);
    // Asks for at least 4 pixels a byte: "Imported " with the folder has 80 bytes, so the message
    // must be 320 pixels wide or more.
    EXPECT_GE(window.message()->w(), static_cast<int>(("Imported " + folder).size()) * 4);
    ASSERT_NE(window.detailsButton(), nullptr);
    EXPECT_LT(window.detailsButton()->x() + window.detailsButton()->w(), window.okButton()->x());

    clickButton(window, *window.detailsButton());
    ASSERT_NE(window.detailsWindow(), nullptr);
    DetailsWindow& shown = *window.detailsWindow();
    ASSERT_TRUE(testing_support::waitUntilShown(shown));
    EXPECT_STREQ(shown.label(), details.title.c_str());
    Fl_Text_Display& lines = *shown.lines();
    // Fl_Text_Buffer::text() returns an allocated copy that the caller owns, hence the free() once
    // it has been compared.
    char* held = lines.buffer()->text();
    EXPECT_EQ(std::string(held), text);
    free(held);
    EXPECT_EQ(std::string(shown.savedIn()->label()), "Also saved in " + details.savedIn);
    testing_support::saveScreenshot(shown, "result-details");

    // The last line is out of sight, and scrolled to, it is shown.
    const int lastLine = lines.buffer()->line_start(lines.buffer()->length() - 1);
    int x = 0;
    int y = 0;
    // position_to_xy returns 0 for a position that is not displayed; x and y are only there to be
    // filled. The buffer ends with a newline, so length - 1 still belongs to the last path's line.
    EXPECT_EQ(lines.position_to_xy(lastLine, &x, &y), 0);
    lines.insert_position(lastLine);
    lines.show_insert_position();
    testing_support::drawNow(shown);
    EXPECT_NE(lines.position_to_xy(lastLine, &x, &y), 0);
}

}  // namespace
