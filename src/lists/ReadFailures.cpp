// The plain sentences for the failures of the model readers.
#include "lists/ReadFailures.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "platform/FileReading.h"
#include "text/ModelFormats.h"

namespace {

// Turns a model reader's error text into one plain sentence. plainReadFailureOf fetches the file's
// size and first bytes and passes them to plainReadFailure, which tries the failures common to all
// formats, then an empty file, then the format that the location gives. The OBJ, 3MF and PLY
// branches go by phrases in the error text alone; the STL branch can also look into the bytes to
// tell a cut file from one that is no STL. No state is kept between calls, and an unrecognised
// error ends in a general sentence.
constexpr std::uint64_t kStlHeaderBytes = 84;
// Twelve 4-byte floats and 2 further bytes. Header and one triangle make 84 + 50 = 134 bytes,
// which is kReadFailureStartBytes, so a change to one affects the other.
constexpr std::uint64_t kStlTriangleBytes = 50;

const char* const kEmpty = "This file is empty.";
const char* const kStlCutShort = "This STL file is damaged: it ends before its last triangle.";
const char* const kStlCountWrong =
    "This STL file is damaged: it holds more than its triangle count says.";
const char* const kStlNumber = "This STL file is damaged: a number in it cannot be read.";
const char* const kNotStl = "This file is not an STL model, or it is damaged beyond reading.";
const char* const kObjFaces = "This OBJ file is damaged: a face uses a corner the file lacks.";
const char* const kObjTooSmall = "This OBJ file is too short to hold a model.";
const char* const kNotObj = "This OBJ file is damaged or is not an OBJ file.";
const char* const kNotThreeMf = "This 3MF package is damaged or is not a 3MF file.";
const char* const kThreeMfUnknownPart =
    "This 3MF file uses a part of the 3MF format that Meshkeep cannot read.";
const char* const kPlyNoMesh = "This PLY file holds no mesh that can be read.";
const char* const kNotPly = "This PLY file is damaged or is not a PLY file.";
const char* const kNotModel = "This file is damaged or is not a model file Meshkeep reads.";

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool startsWith(const std::string& text, const char* start) {
    // Searching backwards from position 0 can match only at position 0, so the rest of a long text
    // is not scanned.
    return text.rfind(start, 0) == 0;
}

// The failures of whatever reads the file, whichever its format: the budget and the loader
// process.
std::optional<std::string> anyFormatFailure(const std::string& error) {
    // The match is on exact wording and case: if an error text changes and its prefix here does
    // not, the failure falls through to the checks by format.
    if (startsWith(error, "the model is too large")) {
        return std::string("This model is too large to show on this computer.");
    }
    if (startsWith(error, "the model loader crashed")) {
        return std::string("The model reader crashed on this file, so it cannot be shown.");
    }
    if (startsWith(error, "the model loader gave no answer")) {
        return std::string("Reading this file took too long, so it was stopped.");
    }
    if (startsWith(error, "the model loader could not be started")) {
        return std::string(
            "The model reader could not be started: Meshkeep may be installed "
            "incompletely.");
    }
    return std::nullopt;
}

float floatAt(const std::string& bytes, std::size_t offset) {
    float value = 0.0f;
    // Copied bytewise because the offset need not be aligned for a float. The caller makes sure
    // that offset + 4 lies within the bytes.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Whether the first triangle after the header, when the file has one, holds finite coordinates
// of a sane size, as a binary STL's would and random bytes seldom do.
bool firstTriangleIsPlausible(const std::string& start) {
    // Too few bytes to judge counts as plausible, so a file cut inside its first triangle can
    // still be called cut short.
    if (start.size() < kStlHeaderBytes + kStlTriangleBytes) {
        return true;
    }
    // Covers the normal and three corners, 12 floats at offsets 84 to 128; the triangle's last 2
    // bytes are not floats and are not checked.
    for (std::size_t offset = kStlHeaderBytes; offset < kStlHeaderBytes + 48; offset += 4) {
        const float value = floatAt(start, offset);
        if (!std::isfinite(value) || std::fabs(value) > 1e7f) {
            return false;
        }
    }
    const float nx = floatAt(start, kStlHeaderBytes);
    const float ny = floatAt(start, kStlHeaderBytes + 4);
    const float nz = floatAt(start, kStlHeaderBytes + 8);
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A zero normal passes, as does one of nearly unit length: (0, 0.6, 0.8) has length 1, while
    // (1, 1, 0) has about 1.41 and fails.
    return length == 0.0f || std::fabs(length - 1.0f) < 0.1f;
}

// The reader could tell neither an ASCII nor a binary STL: a binary one whose size does not
// match its triangle count, or no STL at all.
std::string undeterminedStl(const std::string& start, std::uint64_t size) {
    // Both sizes are checked because `start` may be shorter than the file; the count at bytes 80
    // to 83 is read only once they are known to be there.
    if (size < kStlHeaderBytes || start.size() < kStlHeaderBytes ||
        !firstTriangleIsPlausible(start)) {
        return kNotStl;
    }
    std::uint32_t count = 0;
    std::memcpy(&count, start.data() + 80, sizeof count);
    // Computed in 64 bits, as a large count times 50 would overflow 32. A count of 10 needs 84 +
    // 500 = 584 bytes: a file of 500 is cut short, one of 600 holds too much.
    const std::uint64_t needed = kStlHeaderBytes + kStlTriangleBytes * std::uint64_t(count);
    return needed > size ? kStlCutShort : kStlCountWrong;
}

std::string stlFailure(const std::string& error, const std::string& start, std::uint64_t size) {
    if (contains(error, "Failed to determine STL storage representation")) {
        return undeterminedStl(start, size);
    }
    if (contains(error, "as a real number")) {
        return kStlNumber;
    }
    return kNotStl;
}

std::string objFailure(const std::string& error) {
    if (contains(error, "index out of range") || contains(error, "Invalid face index")) {
        return kObjFaces;
    }
    if (contains(error, "too small")) {
        return kObjTooSmall;
    }
    return kNotObj;
}

std::string threeMfFailure(const std::string& error) {
    if (contains(error, "Could not get XML Namespace")) {
        return kThreeMfUnknownPart;
    }
    return kNotThreeMf;
}

std::string plyFailure(const std::string& error) {
    if (contains(error, "Unable to extract mesh data")) {
        return kPlyNoMesh;
    }
    return kNotPly;
}

}  // namespace

std::string plainReadFailure(const std::string& location, const std::string& readerError,
                             const std::string& fileStart, std::uint64_t fileSize) {
    // Comes before the checks on size and format, since a crash or a timeout says nothing about
    // what the file holds.
    if (const std::optional<std::string> sentence = anyFormatFailure(readerError)) {
        return *sentence;
    }
    if (fileSize == 0) {
        return kEmpty;
    }
    const std::optional<ModelFormat> format = modelFormatOf(location);
    if (!format) {
        return kNotModel;
    }
    switch (*format) {
        case ModelFormat::Stl:
            return stlFailure(readerError, fileStart, fileSize);
        case ModelFormat::Obj:
            return objFailure(readerError);
        case ModelFormat::ThreeMf:
            return threeMfFailure(readerError);
        case ModelFormat::Ply:
            return plyFailure(readerError);
    }
    // Reached only if the format is a value that no case above handles.
    return kNotModel;
}

std::string plainReadFailureOf(const std::string& location, const std::string& readerError) {
    std::string start;
    std::uint64_t size = 0;
    // When the read fails, size 1 with an empty start leads an undetermined STL to kNotStl,
    // because 1 is below the 84 header bytes.
    if (platform::readRegularFileStart(location, kReadFailureStartBytes, start, size) !=
        platform::FileReading::Read) {
        // Unknown size: not taken for an empty file.
        size = 1;
        start.clear();
    }
    return plainReadFailure(location, readerError, start, size);
}
