// The "Tags for File" display's text and the file it is of.
#include "lists/FileTagsView.h"

#include <FL/Fl_Text_Display.H>

FileTagsView::FileTagsView(Fl_Text_Display& display) : display_(display) {
    display_.user_data(this);
}

FileTagsView::~FileTagsView() {
    // The display would otherwise leave its callbacks on a buffer that is gone.
    if (display_.buffer() == &buffer_) {
        display_.buffer(nullptr);
    }
    display_.user_data(nullptr);
}

void FileTagsView::show(const std::string& text) {
    display_.box(FL_UP_FRAME);
    display_.color(FL_GRAY);
    display_.align(FL_ALIGN_BOTTOM);
    display_.buffer(&buffer_);
    buffer_.text(text.c_str());
}

FileTagsView* fileTagsViewOf(const Fl_Widget* display) {
    return display != nullptr ? static_cast<FileTagsView*>(display->user_data()) : nullptr;
}
