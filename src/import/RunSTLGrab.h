#pragma once

class Fl_Widget;

// "File/Run File Loader": imports a chosen directory tree into the open library.
void runFileLoaderCallback(Fl_Widget* widget, void* userData);
