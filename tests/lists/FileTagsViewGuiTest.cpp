/*
 * Checks that a FileTagsView lends its text and look to a display that outlives it, and can be
 * found from that display only while it exists.
 */
#include <gtest/gtest.h>

#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <memory>
#include <string>

#include "lists/FileTagsView.h"

namespace {

std::string shownText(const Fl_Text_Display& display) {
    // The buffer returns an allocated copy that the caller must free, so it is moved into a string
    // first.
    char* text = display.buffer()->text();
    std::string shown(text);
    std::free(text);
    return shown;
}

}  // namespace

// The display keeps its own look until tags are shown, and holds no text of a view that is gone.
TEST(FileTagsView, ShowsItsTextInItsDisplayAndTakesItBackWhenItGoes) {
    Fl_Window window(300, 200);
    Fl_Text_Display display(10, 10, 200, 100, "Tags for File");
    window.end();
    // Remembered to prove that creating a view alone doesn't change the frame; the first show()
    // does.
    const Fl_Boxtype box = display.box();
    auto view = std::make_unique<FileTagsView>(display);
    EXPECT_EQ(fileTagsViewOf(&display), view.get());
    EXPECT_EQ(fileTagsViewOf(nullptr), nullptr);
    EXPECT_EQ(display.buffer(), nullptr);
    EXPECT_EQ(display.box(), box);
    EXPECT_TRUE(view->location.empty());

    view->show("Dragons, m, \nVases, ");
    ASSERT_NE(display.buffer(), nullptr);
    EXPECT_EQ(shownText(display), "Dragons, m, \nVases, ");
    EXPECT_EQ(display.box(), FL_UP_FRAME);
    EXPECT_EQ(display.color(), FL_GRAY);
    EXPECT_EQ(display.align(), FL_ALIGN_BOTTOM);
    view->show("");
    EXPECT_EQ(shownText(display), "");

    // The view goes before its display, which must then hold no pointer to the view's buffer.
    view.reset();
    EXPECT_EQ(display.buffer(), nullptr);
    EXPECT_EQ(fileTagsViewOf(&display), nullptr);
}
