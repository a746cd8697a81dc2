/*
 * Checks how a model reader's technical error is turned into one plain sentence for the user. Each
 * case gives the file's location, the error text, the first bytes and the full size, since the
 * same error can mean different damage depending on what the bytes say.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "lists/ReadFailures.h"

namespace {

// A binary STL's start: an 80-byte header, the triangle count, and one triangle of `corner`s
// with an upward normal.
std::string binaryStlStart(std::uint32_t count, float corner) {
    std::string start(80, ' ');
    // The count is copied in the host's byte order, which matches the little-endian STL format on
    // a little-endian machine.
    start.append(reinterpret_cast<const char*>(&count), sizeof count);
    // The normal (0, 0, 1) comes first, then one corner on each axis. These 48 bytes and the two
    // zero bytes below make up one 50-byte triangle record.
    const float values[12] = {0, 0, 1, corner, 0, 0, 0, corner, 0, 0, 0, corner};
    start.append(reinterpret_cast<const char*>(values), sizeof values);
    start.append(2, '\0');
    return start;
}

TEST(PlainReadFailure, SaysWhatTheReadersWordsMeanByFormatAndBytes) {
    struct Case {
        const char* location;
        std::string error;
        std::string start;
        std::uint64_t size;
        const char* sentence;
    };
    const std::string noRepresentation = "Failed to determine STL storage representation for x.";
    // The size 84 + 50 * 40 = 2084 has room for 40 triangles. A header count of 100 means the file
    // ends early, and a count of 10 means it holds too much. With corners at 1e30 the count is not
    // believed, so the file is not taken for an STL model.
    const Case cases[] = {
        {"a.stl", noRepresentation, binaryStlStart(100, 5.0f), 84 + 50 * 40,
         "This STL file is damaged: it ends before its last triangle."},
        {"a.stl", noRepresentation, binaryStlStart(10, 5.0f), 84 + 50 * 40,
         "This STL file is damaged: it holds more than its triangle count says."},
        {"a.stl", noRepresentation, binaryStlStart(100, 1e30f), 84 + 50 * 40,
         "This file is not an STL model, or it is damaged beyond reading."},
        {"a.stl", noRepresentation, "solid", 5,
         "This file is not an STL model, or it is damaged beyond reading."},
        {"a.STL", "File is empty", "", 0, "This file is empty."},
        {"a.3mf", "Could not get stream position", "", 0, "This file is empty."},
        {"a.3mf", "Could not read ZIP file", "PK", 2,
         "This 3MF package is damaged or is not a 3MF file."},
        {"a.obj", "OBJ: vertex index out of range", "f 1 2 3", 7,
         "This OBJ file is damaged: a face uses a corner the file lacks."},
        {"a.obj", "something new", "v", 1, "This OBJ file is damaged or is not an OBJ file."},
        {"a.ply", "Invalid .ply file: Incorrect magic number", "x", 1,
         "This PLY file is damaged or is not a PLY file."},
        {"a.ply", "the model is too large: 12 vertices, 1 MiB; the budget is 1 vertices", "p", 1,
         "This model is too large to show on this computer."},
        {"a.obj", "the model loader crashed (signal 11, SIGSEGV)", "v", 1,
         "The model reader crashed on this file, so it cannot be shown."},
        {"a.stl", "the model loader gave no answer within 30 s and was stopped", "s", 1,
         "Reading this file took too long, so it was stopped."},
        {"a.fbx", "whatever", "x", 1,
         "This file is damaged or is not a model file Meshkeep reads."},
    };
    for (const Case& known : cases) {
        EXPECT_EQ(plainReadFailure(known.location, known.error, known.start, known.size),
                  known.sentence)
            << known.location << ": " << known.error;
    }
}

}  // namespace
