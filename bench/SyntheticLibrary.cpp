/*
 * Builds a reproducible folder tree of tiny model files by drawing every choice from one seeded
 * generator. Each round of the main loop picks a folder path, creates it, fills it with files and
 * adds to the returned counts, until the requested number of models exists. The draws share a
 * single sequence, so adding, removing or reordering one, or changing the length of a name list,
 * changes the tree that a given seed yields.
 */
#include "SyntheticLibrary.h"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kCollections = {
    "Dragons & Beasts",    "Terrain Tiles",       "Sci-Fi Vehicles",
    "Miniatures 28mm",     "Household",           "Cosplay Props",
    "Tabletop Scenery",    "Mechanical Parts",    "Jewellery",
    "Print-in-Place Toys", "Bob's Workshop",      "Patreon 2023",
    "Patreon 2024",        "Kickstarter Rewards", "Vasen"};
const std::vector<std::string> kCreators = {
    "Loot Studios",      "Titan Forge",      "Artisan Guild", "Epic Miniatures", "Cast n Play",
    "Printable Scenery", "Made with Layers", "Station Forge", "Fat Dragon",      "Mz4250"};
// Spaces, parentheses and a non-ASCII letter here put such characters into the generated paths.
const std::vector<std::string> kSets = {
    "Release 01", "Release 02", "Heroes",  "Villains",    "Bases",      "Accessories",
    "Wave 3",     "Set A",      "Set B",   "Goblin Camp", "Dwarf Hold", "Ruins (v2)",
    "Spaceport",  "Mech Bay",   "Kitchen", "Garden",      "Workshop",   "Über Pack"};
const std::vector<std::string> kVariants = {"Supported", "Unsupported", "Presupported", "Bits",
                                            "STL"};
const std::vector<std::string> kStems = {
    "dragon",    "knight",    "goblin",  "wall_segment", "door",   "barrel",    "crate",
    "tree",      "rock",      "bracket", "gear",         "hinge",  "vase",      "bust",
    "base_25mm", "base_32mm", "sword",   "shield",       "helmet", "torso",     "arm_left",
    "arm_right", "head",      "legs",    "cape",         "pillar", "tile_floor"};

const char kAsciiStl[] =
    "solid part\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n"
    "   vertex 0 1 0\n  endloop\n endfacet\nendsolid part\n";
const char kObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// The parent folder must already exist. An existing file is overwritten, and `content` is written
// up to its terminating zero.
void writeFile(const fs::path& path, const char* content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path.string());
    }
    std::fputs(content, file);
    std::fclose(file);
}

}  // namespace

GeneratedLibrary generateLibrary(const fs::path& root, size_t modelFiles, unsigned seed) {
    // The standard fixes this engine's output, and plain `%` keeps the picks independent of the
    // library's distributions.
    std::mt19937 random(seed);
    GeneratedLibrary made;
    size_t written = 0;
    size_t folderNumber = 0;
    while (written < modelFiles) {
        // Collection / creator / set, sometimes a variant folder below and a part folder below
        // that.
        const std::string collection = kCollections[random() % kCollections.size()];
        const std::string creator = kCreators[random() % kCreators.size()];
        // The running number keeps folders apart even when all three names repeat: with seed 7 the
        // third folder could be "Heroes 7-2".
        const std::string set = kSets[random() % kSets.size()] + " " + std::to_string(seed) + "-" +
                                std::to_string(folderNumber++);
        fs::path folder = root / collection / creator / set;
        // One folder in three gets a variant level, and half of those "Parts" too, so about one in
        // six is five levels deep.
        if (random() % 3 == 0) {
            folder /= kVariants[random() % kVariants.size()];
            if (random() % 2 == 0) {
                folder /= "Parts";
            }
        }
        fs::create_directories(folder);
        ++made.folders;
        // Between 5 and 44 files, cut to what remains: of 50 models, a first folder of 44 leaves
        // at most 6 for the next.
        const size_t inFolder = std::min<size_t>(modelFiles - written, 5 + random() % 40);
        for (size_t i = 0; i < inFolder; ++i) {
            // The index keeps stems unique within the folder, so no write replaces an earlier file
            // and the counts stay exact.
            const std::string stem = kStems[random() % kStems.size()] + "_" + std::to_string(i);
            // Of 20 values, 0 to 2 give OBJ (15%), 3 and 4 upper-case ".STL" (10%), the rest
            // ".stl" (75%).
            const unsigned kind = random() % 20;
            if (kind < 3) {
                writeFile(folder / (stem + ".obj"), kObj);
            } else if (kind < 5) {
                writeFile(folder / (stem + ".STL"), kAsciiStl);
            } else {
                writeFile(folder / (stem + ".stl"), kAsciiStl);
            }
            // The extra file shares its model's stem and doesn't count towards `modelFiles`, even
            // as ".3mf".
            if (random() % 10 == 0) {
                const char* const others[] = {".png", ".txt", ".3mf", ".lys", ".jpg"};
                writeFile(folder / (stem + others[random() % 5]), "not a model\n");
                ++made.otherFiles;
            }
        }
        written += inFolder;
        made.modelFiles += inFolder;
    }
    return made;
}

}  // namespace bench
