#include "browser/FileListCallbacks.h"

#include <iostream>

void fileBrowserCallback(Fl_Widget*, void*) {
    std::cout << "The file list is not built yet." << std::endl;
}

void fileFilterCallback(Fl_Widget*, void*) {
    std::cout << "The file filter is not built yet." << std::endl;
}

void tagFilterCallback(Fl_Widget*, void*) {
    std::cout << "The tag filter is not built yet." << std::endl;
}

void tagBrowserCallback(Fl_Widget*, void*) {
    std::cout << "Selecting tags is not built yet." << std::endl;
}
