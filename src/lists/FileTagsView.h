// What "Tags for File" shows: the file whose tags they are and the text, beside the display.
#pragma once

#include <FL/Fl_Text_Buffer.H>

#include <string>

class Fl_Text_Display;
class Fl_Widget;

// The state of the "Tags for File" display, whose user data it is while it lives.
class FileTagsView {
public:
    explicit FileTagsView(Fl_Text_Display& display);
    // Takes its text back from the display.
    ~FileTagsView();
    FileTagsView(const FileTagsView&) = delete;
    FileTagsView& operator=(const FileTagsView&) = delete;

    // Styles the display as the shown tags' frame and shows `text` in it.
    void show(const std::string& text);

    // The location of the file whose tags it shows; empty when it shows none.
    std::string location;

private:
    Fl_Text_Display& display_;
    Fl_Text_Buffer buffer_{0, 1024};
};

// The view that `display` shows; null when the widget is null or shows none.
FileTagsView* fileTagsViewOf(const Fl_Widget* display);
