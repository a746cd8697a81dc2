#include "import/RunSTLGrab.h"

#include <iostream>

void runFileLoaderCallback(Fl_Widget*, void*) {
    std::cout << "File/Run File Loader is not built yet." << std::endl;
}
