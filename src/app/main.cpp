// The program's entry point.
#include "app/MainWindow.h"

int main() {
    return runMeshkeep();
}
