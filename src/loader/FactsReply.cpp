// The measuring reply's lines, written with every digit a double needs to come back the same.
#include "loader/FactsReply.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// Turns measured facts into lines of text and back, and wraps such replies in frames so that
// several can share one stream. Decoding gathers the lines in a map by key and then checks each
// value, so a reply is accepted whole or refused with a reason. FactsStreamReader does the same
// one level up: it finds each whole frame and passes its body to decodeFactsReply. A new fact
// needs a line in encodeFactsReply, a key in kFactKeys and a check in readFactLines.
const char* const kFirstLine = "meshkeep-facts 1";
const char* const kFramePrefix = "file ";
// "file " and two 20-digit numbers fit well within this; a longer first line is no frame's.
constexpr std::size_t kLongestFrameHeader = 64;
// A facts reply is a few lines, a problem a sentence; more is no reply.
constexpr std::size_t kLongestFramedReply = std::size_t(64) << 10;
// Decides both which lines the decoder accepts and which must be present.
const char* const kFactKeys[] = {"size", "triangles", "volume", "closed", "fingerprint"};

std::string exactNumber(double value) {
    char text[40];
    // Seventeen significant digits bring back the same double: 0.1 is written as
    // 0.10000000000000001. The longest results, such as -1.7976931348623157e+308 with 24
    // characters, fit the buffer.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool readNumber(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "12mm" is refused. strtod also accepts "inf" and "nan"
    // and returns infinity on overflow, which isfinite turns away.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

bool readSize(const std::string& text, glm::dvec3& size) {
    std::istringstream parts(text);
    std::string x, y, z, extra;
    // A missing number leaves its string empty, which readNumber refuses; a fourth one is caught
    // just below.
    parts >> x >> y >> z;
    if (parts >> extra) {
        return false;
    }
    return readNumber(x, size.x) && readNumber(y, size.y) && readNumber(z, size.z);
}

bool readCount(const std::string& text, std::uint64_t& count) {
    // Allowing digits alone shuts out the signs and leading spaces strtoull would take. Nineteen
    // digits reach at most 9999999999999999999, which fits in 64 bits, so the conversion cannot
    // overflow.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 19) {
        return false;
    }
    count = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

bool isFingerprint(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

DecodedFacts refused(const std::string& problem) {
    DecodedFacts decoded;
    decoded.problem = problem;
    return decoded;
}

// One value per key, every key of kFactKeys present; the first fault found is returned.
std::string readFactLines(const std::map<std::string, std::string>& values, MeasuredFacts& facts) {
    // Comes before the reads below because at() throws for a key that is not there.
    for (const char* key : kFactKeys) {
        if (values.count(key) == 0) {
            return std::string("no ") + key + " line";
        }
    }
    if (!readSize(values.at("size"), facts.size)) {
        return "the size is no three numbers";
    }
    if (!readCount(values.at("triangles"), facts.triangles)) {
        return "the triangle count is no count";
    }
    if (!readNumber(values.at("volume"), facts.volume)) {
        return "the volume is no number";
    }
    const std::string& closed = values.at("closed");
    if (closed != "0" && closed != "1") {
        return "closed is neither 0 nor 1";
    }
    facts.closed = closed == "1";
    facts.fingerprint = values.at("fingerprint");
    if (!isFingerprint(facts.fingerprint)) {
        return "the fingerprint is no SHA-256 in hex";
    }
    // Set last, so facts refused part way never count as measured even though some fields are
    // already filled.
    facts.measured = true;
    return std::string();
}

}  // namespace

std::string encodeFactsReply(const MeasuredFacts& facts) {
    std::string text = std::string(kFirstLine) + "\n";
    if (!facts.measured) {
        // The decoder refuses a problem line with no value, so an empty problem is given a
        // sentence of its own.
        std::string problem =
            facts.problem.empty() ? "the model could not be measured" : facts.problem;
        // A line break inside the problem would start a new line, and the decoder refuses any line
        // after a problem.
        for (char& c : problem) {
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        return text + "problem " + problem + "\n";
    }
    text += "size " + exactNumber(facts.size.x) + " " + exactNumber(facts.size.y) + " " +
            exactNumber(facts.size.z) + "\n";
    text += "triangles " + std::to_string(facts.triangles) + "\n";
    text += "volume " + exactNumber(facts.volume) + "\n";
    text += std::string("closed ") + (facts.closed ? "1" : "0") + "\n";
    text += "fingerprint " + facts.fingerprint + "\n";
    return text;
}

DecodedFacts decodeFactsReply(const std::string& text) {
    // Without the closing newline a problem sentence cut in the middle would pass for a whole one.
    if (text.empty() || text.back() != '\n') {
        return refused("the reply is cut short");
    }
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    if (line != kFirstLine) {
        return refused("the reply does not begin with \"" + std::string(kFirstLine) + "\"");
    }
    std::map<std::string, std::string> values;
    while (std::getline(lines, line)) {
        // Splits at the first space only, so "size 1 2 3" gives the key "size" and the value "1 2
        // 3". A line without a space becomes a key with an empty value.
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value =
            space == std::string::npos ? std::string() : line.substr(space + 1);
        // A problem has to stand alone: it is accepted only as the first line, and the check below
        // refuses whatever follows it.
        if (key == "problem" && values.empty() && !value.empty()) {
            values[key] = value;
            continue;
        }
        bool known = false;
        for (const char* factKey : kFactKeys) {
            known = known || key == factKey;
        }
        if (!known || values.count(key) != 0 || values.count("problem") != 0) {
            return refused("unexpected line \"" + line + "\"");
        }
        values[key] = value;
    }
    DecodedFacts decoded;
    if (values.count("problem") != 0) {
        // Valid speaks of the text, not the model: a well-formed problem reply is valid while its
        // facts stay unmeasured.
        decoded.valid = true;
        decoded.facts.problem = values["problem"];
        return decoded;
    }
    decoded.problem = readFactLines(values, decoded.facts);
    decoded.valid = decoded.problem.empty();
    return decoded;
}

std::string encodeFactsFrame(std::size_t fileIndex, const MeasuredFacts& facts) {
    const std::string reply = encodeFactsReply(facts);
    // The byte count covers the reply with its last newline but not this header. For file 2 with
    // the problem "no file" the reply is 17 + 16 bytes, so the header reads "file 2 33".
    return kFramePrefix + std::to_string(fileIndex) + " " + std::to_string(reply.size()) + "\n" +
           reply;
}

namespace {

// The index and byte count of a frame's first line (without its newline), or false.
bool readFrameHeader(const std::string& line, std::uint64_t& index, std::uint64_t& bytes) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    if (line.rfind(kFramePrefix, 0) != 0) {
        return false;
    }
    const std::string numbers = line.substr(std::string(kFramePrefix).size());
    const std::size_t space = numbers.find(' ');
    return space != std::string::npos && readCount(numbers.substr(0, space), index) &&
           readCount(numbers.substr(space + 1), bytes);
}

}  // namespace

std::vector<MeasuredFacts> FactsStreamReader::readNew(const std::string& streamSoFar) {
    // Frames completed before a fault are still returned along with the damage, so the caller
    // keeps the files already measured.
    std::vector<MeasuredFacts> completed;
    while (!damaged() && offset_ < streamSoFar.size()) {
        // Any byte after the last expected frame is damage, not something to ignore.
        if (filesRead_ == fileCount_) {
            problem_ = "more than one reply for each file";
            break;
        }
        const std::size_t lineEnd = streamSoFar.find('\n', offset_);
        if (lineEnd == std::string::npos) {
            // A header still on its way is waited for, but not without limit: past 64 bytes with
            // no newline it cannot become one.
            if (streamSoFar.size() - offset_ > kLongestFrameHeader) {
                problem_ = "a frame does not begin with \"file INDEX BYTES\"";
            }
            break;
        }
        std::uint64_t index = 0;
        std::uint64_t bytes = 0;
        if (lineEnd - offset_ > kLongestFrameHeader ||
            !readFrameHeader(streamSoFar.substr(offset_, lineEnd - offset_), index, bytes)) {
            problem_ = "a frame does not begin with \"file INDEX BYTES\"";
            break;
        }
        // Frames must come as 0, 1, 2 and so on, which rules out gaps, repeats and changes of
        // order.
        if (index != filesRead_) {
            problem_ = "the reply of file " + std::to_string(index) + " came where file " +
                       std::to_string(filesRead_) + "'s was due";
            break;
        }
        // Checked before waiting for the body, so an absurd byte count is reported at once instead
        // of leaving the reader waiting for it.
        if (bytes > kLongestFramedReply) {
            problem_ = "the reply of file " + std::to_string(index) + " is too long";
            break;
        }
        const std::size_t replyStart = lineEnd + 1;
        // The body is not all here yet. offset_ still points at the header, so the next call reads
        // this frame again from its start.
        if (streamSoFar.size() - replyStart < bytes) {
            break;
        }
        const DecodedFacts decoded =
            decodeFactsReply(streamSoFar.substr(replyStart, static_cast<std::size_t>(bytes)));
        if (!decoded.valid) {
            problem_ = "file " + std::to_string(index) + ": " + decoded.problem;
            break;
        }
        completed.push_back(decoded.facts);
        // The count and the offset move together, and only after the frame has decoded, so offset_
        // is always the start of the frame due next.
        ++filesRead_;
        offset_ = replyStart + static_cast<std::size_t>(bytes);
    }
    return completed;
}
