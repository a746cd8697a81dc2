// The program's entry point.
#include "app/CommandLine.h"

int main(int argc, char** argv) {
    return runCommandLine(argc, argv);
}
