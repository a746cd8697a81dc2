#pragma once

class Fl_Widget;

// Clicks in the file list: a left click shows the file, a right click offers its menu.
void fileBrowserCallback(Fl_Widget* widget, void* userData);

// A double click on a tag adds it to the selected tags.
void tagBrowserCallback(Fl_Widget* widget, void* userData);

// Typing in the filter inputs narrows the file list or the tag list.
void fileFilterCallback(Fl_Widget* widget, void* userData);
void tagFilterCallback(Fl_Widget* widget, void* userData);
