// What the loader's measuring mode sends back for each model file, as lines of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The measuring of several files in one loader run sends one frame per file as it is done:
// "file INDEX BYTES", a newline, and that file's facts reply of BYTES bytes. INDEX counts the
// run's files from 0, so a stream cut anywhere tells which files were done.
std::string encodeFactsFrame(std::size_t fileIndex, const MeasuredFacts& facts);

// Reads a several-files stream as it grows: the frames completed since the last look, in the
// files' order. A frame not yet whole waits for more bytes; a stream that cannot become one
// whole frame per file is damaged, and nothing after the fault is read.
class FactsStreamReader {
public:
    explicit FactsStreamReader(std::size_t fileCount) : fileCount_(fileCount) {}

    // `streamSoFar` is everything received, of which the bytes read before are a prefix.
    std::vector<MeasuredFacts> readNew(const std::string& streamSoFar);

    // Files whose frames were read.
    std::size_t filesRead() const { return filesRead_; }
    bool damaged() const { return !problem_.empty(); }
    // What is wrong with the stream, when it is damaged.
    const std::string& problem() const { return problem_; }

private:
    std::size_t fileCount_;
    std::size_t filesRead_ = 0;
    std::size_t offset_ = 0;
    std::string problem_;
};
