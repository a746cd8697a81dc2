// What the loader's measuring mode sends back for one model file, as lines of text.
#pragma once

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

// A model's facts in millimetres, or why it could not be measured.
struct MeasuredFacts {
    bool measured = false;
    // The reader's failure when nothing was measured.
    std::string problem;
    // Extent of the axis-aligned box of the triangles' corners.
    glm::dvec3 size{0.0};
    std::uint64_t triangles = 0;
    // Signed volume of the triangles in mm³; meaningful when `closed`.
    double volume = 0.0;
    bool closed = false;
    // SHA-256 (hex) of the triangles in a form that does not depend on how the file stores them.
    std::string fingerprint;
};

struct DecodedFacts {
    bool valid = false;
    // Why the text is not a facts reply, when it is not.
    std::string problem;
    MeasuredFacts facts;
};

// "meshkeep-facts 1" and one "key value" line per fact, or a "problem" line.
std::string encodeFactsReply(const MeasuredFacts& facts);

// Accepts only a whole reply: its first line, every fact once, and nothing else.
DecodedFacts decodeFactsReply(const std::string& text);
