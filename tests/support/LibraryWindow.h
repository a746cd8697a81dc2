#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"

class Fl_Browser;

namespace testing_support {

// The real main window at the shipped size, built fresh for one test, with the browser state
// of an earlier test cleared.
std::unique_ptr<MainWindow> buildLibraryWindow();

// The lines a list widget shows, in order.
std::vector<std::string> linesOf(const Fl_Browser& browser);

}  // namespace testing_support
