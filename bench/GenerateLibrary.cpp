// Writes a synthetic library for trying the program by hand: meshkeep_bench_generate DIR [N].
#include <cstdlib>
#include <iostream>

#include "SyntheticLibrary.h"

// Without a folder it prints the usage and returns 2 before generating anything. The count
// defaults to 1000 and the seed to 1; an argument that is no number is read as 0, not as the
// default.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: meshkeep_bench_generate FOLDER [MODEL_FILES [SEED]]" << std::endl;
        return 2;
    }
    const size_t files = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1;
    const bench::GeneratedLibrary made = bench::generateLibrary(argv[1], files, seed);
    std::cout << made.modelFiles << " model files, " << made.otherFiles << " other files, "
              << made.folders << " folders" << std::endl;
    return 0;
}
