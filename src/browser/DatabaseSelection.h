// File / Select Database.
#pragma once

class Fl_Widget;

// "File/Select Database": opens or creates a library and fills the lists from it.
void selectDatabaseCallback(Fl_Widget* widget, void* userData);
