/*
 * Answers the callback with one line on standard output, touching no lists.
 */
#include "browser/DatabaseSelection.h"

#include <iostream>

void selectDatabaseCallback(Fl_Widget*, void*) {
    std::cout << "File/Select Database is not built yet." << std::endl;
}
