// A PLY file's header and elements read from its bytes, and its mesh made of them.
#include "loader/PlyReading.h"

#include "loader/FlatFaces.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace {

enum class PlyType { Int8, Uint8, Int16, Uint16, Int32, Uint32, Float32, Float64 };

enum class PlyFormat { Ascii, LittleEndian, BigEndian };

struct PlyProperty {
    std::string name;
    // For a list this is the type of its items; the length before them has countType.
    PlyType type = PlyType::Float32;
    bool isList = false;
    // Read only where isList is set.
    PlyType countType = PlyType::Uint8;
};

struct PlyElement {
    std::string name;
    // As the header announces it, and therefore not to be trusted for loops or allocations until
    // checkCountsAgainstSize has passed.
    std::uint64_t count = 0;
    // In the order of the header, which is the order of the values within each record.
    std::vector<PlyProperty> properties;
};

struct PlyHeader {
    PlyFormat format = PlyFormat::Ascii;
    std::vector<PlyElement> elements;
    // In the order of their comment lines; a face's texture number is an index into this list.
    std::vector<std::string> textureFiles;
    // Where the elements' data begin.
    std::size_t dataStart = 0;
};

// A PLY file's faults end its reading; this carries one out of the nested reading steps.
struct Broken {
    std::string problem;
};

// The older names and the ones with a size in them lead to the same types. An unknown name gives
// nullopt, which readHeader turns into a fault of the property line.
std::optional<PlyType> typeNamed(std::string_view name) {
    static const std::pair<std::string_view, PlyType> kNames[] = {
        {"char", PlyType::Int8},       {"int8", PlyType::Int8},       {"uchar", PlyType::Uint8},
        {"uint8", PlyType::Uint8},     {"short", PlyType::Int16},     {"int16", PlyType::Int16},
        {"ushort", PlyType::Uint16},   {"uint16", PlyType::Uint16},   {"int", PlyType::Int32},
        {"int32", PlyType::Int32},     {"uint", PlyType::Uint32},     {"uint32", PlyType::Uint32},
        {"float", PlyType::Float32},   {"float32", PlyType::Float32}, {"double", PlyType::Float64},
        {"float64", PlyType::Float64},
    };
    for (const auto& [typeName, type] : kNames) {
        if (typeName == name) {
            return type;
        }
    }
    return std::nullopt;
}

std::size_t bytesOf(PlyType type) {
    switch (type) {
        case PlyType::Int8:
        case PlyType::Uint8:
            return 1;
        case PlyType::Int16:
        case PlyType::Uint16:
            return 2;
        case PlyType::Int32:
        case PlyType::Uint32:
        case PlyType::Float32:
            return 4;
        case PlyType::Float64:
            return 8;
    }
    return 4;
}

// A fixed set of characters, so the result does not depend on the locale and a negative char needs
// no conversion.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The words are views into the line, so they last only as long as the bytes behind it; readHeader
// copies what it keeps into strings. Runs of spaces give no empty words, and a blank line gives an
// empty list.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isSpace(line[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && !isSpace(line[at])) {
            ++at;
        }
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first, because std::equal reads as many characters of b as a has.
    // tolower takes unsigned char values, since a negative char is outside its domain.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "comment TextureFile fuze uv.jpg": the name is the rest of the line, spaces inside it kept.
void noteTextureFile(std::string_view comment, PlyHeader& header) {
    comment = trimmed(comment);
    // Without a space the search gives npos, which min turns into the comment's size. substr(end)
    // below is then empty instead of throwing std::out_of_range, which readPlyBytes does not
    // catch.
    const std::size_t end = std::min(comment.find_first_of(" \t"), comment.size());
    if (!equalsIgnoringCase(comment.substr(0, end), "TextureFile")) {
        return;
    }
    const std::string_view name = trimmed(comment.substr(end));
    if (!name.empty()) {
        header.textureFiles.emplace_back(name);
    }
}

// The header's lines up to end_header, which ends with "\n" (or "\r\n").
PlyHeader readHeader(std::string_view bytes) {
    PlyHeader header;
    std::size_t at = 0;
    bool first = true;
    bool formatSeen = false;
    while (true) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            // Bytes without a single line end are no PLY file at all; once the first line has
            // passed, the same lack means a header cut short.
            throw Broken{first ? "not a PLY file" : "the PLY header has no end_header line"};
        }
        std::string_view line = bytes.substr(at, end - at);
        // Moved past the line end before the line is looked at, so that at end_header `at` is
        // already the first byte of the data.
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (first) {
            // The whole line has to match, with the "\r" of a Windows line end already taken off.
            if (line != "ply") {
                throw Broken{"not a PLY file"};
            }
            first = false;
            continue;
        }
        const std::vector<std::string_view> words = wordsOf(line);
        if (words.empty()) {
            continue;
        }
        const std::string_view keyword = words[0];
        if (keyword == "end_header") {
            break;
        }
        if (keyword == "comment") {
            // The text is cut from the line and not put together from `words`, which would lose
            // the spaces within a file name. The keyword is the line's first word, so find meets
            // it even after leading spaces; 7 is its length.
            noteTextureFile(line.substr(line.find("comment") + 7), header);
        } else if (keyword == "obj_info") {
            continue;
        } else if (keyword == "format") {
            // A second format line is refused as well, so a later one cannot change how the data
            // are read.
            if (words.size() != 3 || formatSeen) {
                throw Broken{"the PLY header's format line cannot be read"};
            }
            if (words[1] == "ascii") {
                header.format = PlyFormat::Ascii;
            } else if (words[1] == "binary_little_endian") {
                header.format = PlyFormat::LittleEndian;
            } else if (words[1] == "binary_big_endian") {
                header.format = PlyFormat::BigEndian;
            } else {
                throw Broken{"unknown PLY format " + std::string(words[1])};
            }
            formatSeen = true;
        } else if (keyword == "element") {
            std::uint64_t count = 0;
            // A line without exactly three words leaves this empty and is refused below, so
            // words[1] is used only where it exists.
            const std::string_view number = words.size() == 3 ? words[2] : std::string_view();
            const auto [parsed, error] =
                std::from_chars(number.data(), number.data() + number.size(), count);
            // The number has to fill the whole word: "12x" stops before the x and is refused, and
            // so are "-1" and a count too large for 64 bits.
            if (number.empty() || error != std::errc() || parsed != number.data() + number.size()) {
                throw Broken{"the PLY header's element line cannot be read: " + std::string(line)};
            }
            header.elements.push_back(PlyElement{std::string(words[1]), count, {}});
        } else if (keyword == "property") {
            if (header.elements.empty()) {
                throw Broken{"the PLY header names a property before any element"};
            }
            PlyProperty property;
            std::optional<PlyType> type;
            // Set from the start so that a plain property passes the common test below; only the
            // list branch can replace it with nothing.
            std::optional<PlyType> countType = PlyType::Uint8;
            // "property list uchar int vertex_indices" has five words and "property float x" has
            // three. Any other shape leaves `type` empty and fails the test below.
            if (words.size() == 5 && words[1] == "list") {
                property.isList = true;
                countType = typeNamed(words[2]);
                type = typeNamed(words[3]);
                property.name = std::string(words[4]);
            } else if (words.size() == 3) {
                type = typeNamed(words[1]);
                property.name = std::string(words[2]);
            }
            // A list's length has to be of an integer type, so a floating point count type is
            // refused here along with unknown type names.
            if (!type || !countType || *countType == PlyType::Float32 ||
                *countType == PlyType::Float64) {
                throw Broken{"the PLY header's property line cannot be read: " + std::string(line)};
            }
            property.type = *type;
            property.countType = *countType;
            // A property belongs to the element line last read before it, so the order of the
            // header's lines matters.
            header.elements.back().properties.push_back(std::move(property));
        } else {
            throw Broken{"unknown PLY header line: " + std::string(line)};
        }
    }
    // Tested after the loop because the format line is accepted anywhere before end_header.
    if (!formatSeen) {
        throw Broken{"the PLY header has no format line"};
    }
    header.dataStart = at;
    return header;
}

// The fewest bytes one record of the element takes: each list holds at least its count.
std::uint64_t leastRecordBytes(const PlyElement& element, PlyFormat format) {
    // "0 0 0" and its line end take six bytes for three properties. A list counts as one value,
    // its length, since it may be empty.
    if (format == PlyFormat::Ascii) {
        // A value and the space or line end after it.
        return 2 * element.properties.size();
    }
    std::uint64_t bytes = 0;
    for (const PlyProperty& property : element.properties) {
        // A vertex of three floats needs 12 bytes; a face with one list counted by a uchar needs
        // at least 1, whatever its items' type.
        bytes += bytesOf(property.isList ? property.countType : property.type);
    }
    return bytes;
}

// Every element's records fit in the bytes after the header; checked before any is read.
void checkCountsAgainstSize(const PlyHeader& header, std::size_t dataBytes) {
    std::uint64_t left = dataBytes;
    for (const PlyElement& element : header.elements) {
        const std::uint64_t least = leastRecordBytes(element, header.format);
        // An ASCII file's last value may end without a line end.
        const std::uint64_t slack = header.format == PlyFormat::Ascii ? 1 : 0;
        // Dividing instead of multiplying keeps a huge count from overflowing. Two ASCII vertices
        // of x, y and z need 12 bytes by this measure, but without a last line end they take 11:
        // (11 + 1) / 6 = 2 lets them pass. An element without properties has least 0 and takes no
        // data, so its count is not limited here.
        if (least > 0 && element.count > (left + slack) / least) {
            throw Broken{"the PLY header announces " + std::to_string(element.count) + " " +
                         element.name + " records, more than the file's " +
                         std::to_string(dataBytes) + " bytes of data hold"};
        }
        // The product cannot overflow after the test above, but through the slack it can be one
        // more than `left`; min keeps the unsigned difference from wrapping.
        left -= std::min(left, element.count * least);
    }
}

// The number 1 has its set byte first in memory on a little-endian machine and last on a
// big-endian one.
const bool kLittleEndianHost = [] {
    const std::uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}();

// The values of the elements one after the other, as the file stores them.
class ValueReader {
public:
    ValueReader(std::string_view data, PlyFormat format) : data_(data), format_(format) {}

    // Every value has to be fetched in file order, even an unwanted one, because the reader has no
    // other way to move on. A double holds each of the PLY types exactly. In ASCII the declared
    // type is not looked at, so "2.5" may come back for an integer property, and callers that need
    // a whole number test for it.
    double next(PlyType type, const PlyElement& element, std::uint64_t record) {
        return format_ == PlyFormat::Ascii ? nextText(element, record)
                                           : nextBinary(type, element, record);
    }

private:
    // Records are counted from 0 in the code and from 1 in the messages.
    [[noreturn]] void endsWithin(const PlyElement& element, std::uint64_t record) const {
        throw Broken{"the PLY file ends within " + element.name + " " + std::to_string(record + 1) +
                     " of " + std::to_string(element.count)};
    }

    double nextText(const PlyElement& element, std::uint64_t record) {
        // Line ends are skipped like other spaces, so a record may run over several lines or share
        // one with the next.
        while (at_ < data_.size() && isSpace(data_[at_])) {
            ++at_;
        }
        if (at_ == data_.size()) {
            endsWithin(element, record);
        }
        const char* start = data_.data() + at_;
        const char* end = data_.data() + data_.size();
        double value = 0.0;
        const auto [stop, error] = std::from_chars(start, end, value);
        // A number has to end at a space or at the end of the data: "12abc" is refused, as is one
        // outside the range of double. The test against `end` comes first so that *stop is not
        // read beyond the data.
        if (error != std::errc() || (stop != end && !isSpace(*stop))) {
            throw Broken{"a number of " + element.name + " " + std::to_string(record + 1) +
                         " cannot be read"};
        }
        at_ += static_cast<std::size_t>(stop - start);
        return value;
    }

    template <typename T>
    T raw() {
        // The copy is needed because a value can start at any address, aligned for its type or
        // not. The caller has already tested that sizeof(T) bytes are left.
        std::array<unsigned char, sizeof(T)> bytes{};
        std::memcpy(bytes.data(), data_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        // The bytes are turned round where exactly one of host and file is little-endian. This is
        // done before they become a T, so that no value is formed from bytes in the wrong order.
        if (kLittleEndianHost != (format_ == PlyFormat::LittleEndian)) {
            std::reverse(bytes.begin(), bytes.end());
        }
        T value{};
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }

    double nextBinary(PlyType type, const PlyElement& element, std::uint64_t record) {
        // at_ does not go beyond the data's size, so the difference cannot wrap. This test is what
        // lets raw() copy without one of its own.
        if (bytesOf(type) > data_.size() - at_) {
            endsWithin(element, record);
        }
        switch (type) {
            case PlyType::Int8:
                return raw<std::int8_t>();
            case PlyType::Uint8:
                return raw<std::uint8_t>();
            case PlyType::Int16:
                return raw<std::int16_t>();
            case PlyType::Uint16:
                return raw<std::uint16_t>();
            case PlyType::Int32:
                return raw<std::int32_t>();
            case PlyType::Uint32:
                return raw<std::uint32_t>();
            case PlyType::Float32:
                return raw<float>();
            case PlyType::Float64:
                return raw<double>();
        }
        return 0.0;
    }

    std::string_view data_;
    PlyFormat format_;
    // The first byte not yet read. All elements share this one position, so a value too few or too
    // many in one record shifts everything after it.
    std::size_t at_ = 0;
};

// What a vertex property means to the mesh.
enum class VertexRole { None, X, Y, Z, Nx, Ny, Nz, Red, Green, Blue, Alpha, U, V };

// Several names lead to one role. Where a vertex has two of them, such as "red" and "diffuse_red",
// the later property gives both the value and the type used.
VertexRole vertexRoleOf(const std::string& name) {
    static const std::map<std::string, VertexRole> kRoles = {
        {"x", VertexRole::X},
        {"y", VertexRole::Y},
        {"z", VertexRole::Z},
        {"nx", VertexRole::Nx},
        {"ny", VertexRole::Ny},
        {"nz", VertexRole::Nz},
        {"red", VertexRole::Red},
        {"green", VertexRole::Green},
        {"blue", VertexRole::Blue},
        {"alpha", VertexRole::Alpha},
        {"diffuse_red", VertexRole::Red},
        {"diffuse_green", VertexRole::Green},
        {"diffuse_blue", VertexRole::Blue},
        {"s", VertexRole::U},
        {"t", VertexRole::V},
        {"u", VertexRole::U},
        {"v", VertexRole::V},
        {"texture_u", VertexRole::U},
        {"texture_v", VertexRole::V},
        {"texture_s", VertexRole::U},
        {"texture_t", VertexRole::V},
    };
    const auto found = kRoles.find(name);
    return found == kRoles.end() ? VertexRole::None : found->second;
}

// What a face property means to the mesh.
enum class FaceRole { None, Corners, TexCoords, Red, Green, Blue, Alpha, TextureNumber };

FaceRole faceRoleOf(const PlyProperty& property) {
    // The kind of property comes before its name: a list called "red" or a plain value called
    // "vertex_indices" gets no role.
    if (property.isList) {
        if (property.name == "vertex_indices" || property.name == "vertex_index") {
            return FaceRole::Corners;
        }
        return property.name == "texcoord" ? FaceRole::TexCoords : FaceRole::None;
    }
    static const std::map<std::string, FaceRole> kRoles = {
        {"red", FaceRole::Red},           {"green", FaceRole::Green},
        {"blue", FaceRole::Blue},         {"alpha", FaceRole::Alpha},
        {"diffuse_red", FaceRole::Red},   {"diffuse_green", FaceRole::Green},
        {"diffuse_blue", FaceRole::Blue}, {"texnumber", FaceRole::TextureNumber},
    };
    const auto found = kRoles.find(property.name);
    return found == kRoles.end() ? FaceRole::None : found->second;
}

// A colour channel as the file stores it, 0 to 1: integers span their type (a 32-bit one, as
// some writers use for 0 to 255, that byte's range), floating point values are 0 to 1.
float unitChannel(double value, PlyType type) {
    // A uchar of 51 gives 0.2, and a ushort of 65535 gives 1. Values are not limited here: an int
    // of 510 gives 2, which is passed on to colorByteOf.
    switch (type) {
        case PlyType::Int8:
        case PlyType::Uint8:
        case PlyType::Int32:
        case PlyType::Uint32:
            return static_cast<float>(value / 255.0);
        case PlyType::Int16:
        case PlyType::Uint16:
            return static_cast<float>(value / 65535.0);
        case PlyType::Float32:
        case PlyType::Float64:
            return static_cast<float>(value);
    }
    return 0.0f;
}

// `present` is indexed by the number of the role, so both vertex and face roles can use this.
bool hasRoles(const std::vector<bool>& present, std::initializer_list<std::size_t> roles) {
    return std::all_of(roles.begin(), roles.end(), [&](std::size_t role) { return present[role]; });
}

// Normals, colours and texture coordinates are each either empty or as many as the positions.
// meshOf takes an empty list to mean that the file has none.
struct PlyVertices {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<VertexColor> colors;
    std::vector<glm::vec2> texCoords;
};

struct PlyFaces {
    // Face f's corners are corners[firsts[f]] to corners[firsts[f + 1]].
    std::vector<std::uint32_t> corners;
    // The leading 0 gives every face a start and an end, the end being one past its last corner. A
    // triangle and then a quad give 0, 3, 7, so count() is 2, and with no faces it is 0.
    std::vector<std::size_t> firsts{0};
    // Where the faces have texture coordinates: one pair for each corner, as `corners`; a face
    // that gives them for each of its corners has them in ownTexCoords.
    std::vector<glm::vec2> texCoords;
    std::vector<bool> ownTexCoords;
    // One entry per face, or none at all where the file's faces have no full colour; the texture
    // numbers below follow the same rule.
    std::vector<VertexColor> colors;
    std::vector<std::uint32_t> textureNumbers;

    std::size_t count() const { return firsts.size() - 1; }
};

// A list's length: a whole number that the bytes left can hold.
std::uint64_t listLength(double value, const PlyElement& element, std::uint64_t record) {
    // Written as a negation so that NaN fails too. An ASCII file can put anything here, such as -1
    // or 2.5, and the limit is the largest 32-bit count.
    if (!(value >= 0.0) || value != std::floor(value) || value > 4294967295.0) {
        throw Broken{"a list of " + element.name + " " + std::to_string(record + 1) +
                     " has no valid length"};
    }
    return static_cast<std::uint64_t>(value);
}

void skipList(ValueReader& values, const PlyProperty& property, const PlyElement& element,
              std::uint64_t record) {
    const std::uint64_t length =
        listLength(values.next(property.countType, element, record), element, record);
    // A length far too large needs no test of its own: next() throws as soon as the data run out.
    for (std::uint64_t i = 0; i < length; ++i) {
        values.next(property.type, element, record);
    }
}

void readVertices(ValueReader& values, const PlyElement& element, PlyVertices& vertices) {
    // The arrays are sized by the last role, so a role added to the enum has to go before V or
    // this line has to change.
    constexpr std::size_t kRoles = static_cast<std::size_t>(VertexRole::V) + 1;
    std::vector<VertexRole> roles;
    std::vector<bool> present(kRoles, false);
    std::array<PlyType, kRoles> types{};
    for (const PlyProperty& property : element.properties) {
        // List properties take the role None whatever their name, as no vertex role is read from a
        // list.
        const VertexRole role = property.isList ? VertexRole::None : vertexRoleOf(property.name);
        roles.push_back(role);
        present[static_cast<std::size_t>(role)] = true;
        types[static_cast<std::size_t>(role)] = property.type;
    }
    using R = VertexRole;
    const auto at = [](R role) { return static_cast<std::size_t>(role); };
    // Without all three coordinates the reading ends; the other groups are optional, but a group
    // lacking one of its parts is ignored as a whole.
    if (!hasRoles(present, {at(R::X), at(R::Y), at(R::Z)})) {
        throw Broken{"the PLY file's vertices have no x, y and z"};
    }
    const bool normals = hasRoles(present, {at(R::Nx), at(R::Ny), at(R::Nz)});
    const bool colors = hasRoles(present, {at(R::Red), at(R::Green), at(R::Blue)});
    const bool texCoords = hasRoles(present, {at(R::U), at(R::V)});
    const auto count = static_cast<std::size_t>(element.count);
    // Reserving by the header's count is reasonable here because checkCountsAgainstSize has held
    // it against the file's size.
    vertices.positions.reserve(count);
    vertices.normals.reserve(normals ? count : 0);
    vertices.colors.reserve(colors ? count : 0);
    vertices.texCoords.reserve(texCoords ? count : 0);
    std::array<double, kRoles> record{};
    for (std::uint64_t v = 0; v < element.count; ++v) {
        record.fill(0.0);
        for (std::size_t p = 0; p < element.properties.size(); ++p) {
            const PlyProperty& property = element.properties[p];
            if (property.isList) {
                skipList(values, property, element, v);
                continue;
            }
            // Values with no meaning to the mesh are read like the others and land in the slot for
            // None, which nothing looks at. This keeps the reader in step without a separate
            // branch.
            record[at(roles[p])] = values.next(property.type, element, v);
        }
        vertices.positions.emplace_back(record[at(R::X)], record[at(R::Y)], record[at(R::Z)]);
        if (normals) {
            vertices.normals.emplace_back(record[at(R::Nx)], record[at(R::Ny)], record[at(R::Nz)]);
        }
        if (colors) {
            const auto channel = [&](R role) {
                // The type comes from the same property as the value, since red may be a uchar in
                // one file and a float in another.
                return colorByteOf(unitChannel(record[at(role)], types[at(role)]));
            };
            // Without an alpha property the vertex is opaque.
            vertices.colors.emplace_back(channel(R::Red), channel(R::Green), channel(R::Blue),
                                         present[at(R::Alpha)] ? channel(R::Alpha) : 255);
        }
        if (texCoords) {
            vertices.texCoords.emplace_back(record[at(R::U)], record[at(R::V)]);
        }
    }
}

void readFaces(ValueReader& values, const PlyElement& element, PlyFaces& faces) {
    constexpr std::size_t kRoles = static_cast<std::size_t>(FaceRole::TextureNumber) + 1;
    std::vector<FaceRole> roles;
    std::vector<bool> present(kRoles, false);
    std::array<PlyType, kRoles> types{};
    for (const PlyProperty& property : element.properties) {
        const FaceRole role = faceRoleOf(property);
        roles.push_back(role);
        present[static_cast<std::size_t>(role)] = true;
        // For a list this is the type of its items. Only the colour channels use this table later.
        types[static_cast<std::size_t>(role)] = property.type;
    }
    using R = FaceRole;
    const auto at = [](R role) { return static_cast<std::size_t>(role); };
    if (!present[at(R::Corners)]) {
        throw Broken{"the PLY file's faces have no vertex_indices"};
    }
    const bool colors = hasRoles(present, {at(R::Red), at(R::Green), at(R::Blue)});
    const bool texCoords = present[at(R::TexCoords)];
    const auto count = static_cast<std::size_t>(element.count);
    // One more than the faces, for the 0 that `firsts` begins with.
    faces.firsts.reserve(count + 1);
    faces.colors.reserve(colors ? count : 0);
    std::array<double, kRoles> record{};
    std::vector<float> ownTexCoords;
    for (std::uint64_t f = 0; f < element.count; ++f) {
        record.fill(0.0);
        // Coordinates are collected for the whole face first, because the texcoord list may stand
        // before the corner list in a record and the number of corners is not known until both are
        // read.
        ownTexCoords.clear();
        for (std::size_t p = 0; p < element.properties.size(); ++p) {
            const PlyProperty& property = element.properties[p];
            if (!property.isList) {
                record[at(roles[p])] = values.next(property.type, element, f);
                continue;
            }
            // Unused lists still have to be read through, as their lengths differ from face to
            // face.
            if (roles[p] != R::Corners && roles[p] != R::TexCoords) {
                skipList(values, property, element, f);
                continue;
            }
            const std::uint64_t length =
                listLength(values.next(property.countType, element, f), element, f);
            for (std::uint64_t i = 0; i < length; ++i) {
                const double value = values.next(property.type, element, f);
                if (roles[p] == R::TexCoords) {
                    ownTexCoords.push_back(static_cast<float>(value));
                    continue;
                }
                // A negative or fractional index names no vertex: its face is left out.
                const bool index =
                    value >= 0.0 && value < 4294967295.0 && value == std::floor(value);
                // The corner is replaced and not dropped, so the face keeps its number of corners
                // and its texture coordinates stay aligned. The range test in meshOf then rejects
                // the whole face.
                faces.corners.push_back(index ? static_cast<std::uint32_t>(value)
                                              : std::numeric_limits<std::uint32_t>::max());
            }
        }
        // firsts.back() is still this face's start, so the subtraction has to come before the push
        // below.
        const std::size_t corners = faces.corners.size() - faces.firsts.back();
        faces.firsts.push_back(faces.corners.size());
        if (texCoords) {
            // Too few or too many coordinates for the face's corners serve none of them.
            const bool own = ownTexCoords.size() == 2 * corners;
            // A triangle needs six numbers here. A face with another amount gets zeros, so that
            // texCoords keeps one pair per corner and later faces are still found by the same
            // index as their corners.
            for (std::size_t k = 0; k < corners; ++k) {
                faces.texCoords.push_back(
                    own ? glm::vec2(ownTexCoords[2 * k], ownTexCoords[2 * k + 1])
                        : glm::vec2(0.0f));
            }
            faces.ownTexCoords.push_back(own);
        }
        if (colors) {
            const auto channel = [&](R role) {
                return colorByteOf(unitChannel(record[at(role)], types[at(role)]));
            };
            faces.colors.emplace_back(channel(R::Red), channel(R::Green), channel(R::Blue),
                                      present[at(R::Alpha)] ? channel(R::Alpha) : 255);
        }
        if (present[at(R::TextureNumber)]) {
            const double number = record[at(R::TextureNumber)];
            // The range is tested before the cast, as converting a double that does not fit the
            // integer type is undefined. A fraction is cut off.
            faces.textureNumbers.push_back(
                number >= 0.0 && number < 4294967295.0 ? static_cast<std::uint32_t>(number) : 0);
        }
    }
}

void skipElement(ValueReader& values, const PlyElement& element) {
    // Such records take no bytes, and their count was not limited by the size check, so looping
    // over them could run almost without end for nothing.
    if (element.properties.empty()) {
        return;
    }
    // The records are walked value by value: neither lists nor ASCII numbers have a fixed size
    // from which a jump could be worked out.
    for (std::uint64_t r = 0; r < element.count; ++r) {
        for (const PlyProperty& property : element.properties) {
            if (property.isList) {
                skipList(values, property, element, r);
            } else {
                values.next(property.type, element, r);
            }
        }
    }
}

using Triangle = std::array<std::size_t, 3>;

// A face's triangles by its corners' numbers: a quad split along the diagonal that lies inside
// it, any other polygon fanned from its first corner.
void triangulate(const std::vector<glm::vec3>& positions, const std::uint32_t* corners,
                 std::size_t count, std::vector<Triangle>& triangles) {
    // The caller passes the same vector for each face, so its memory is used again. The corners
    // must already be known to be valid indices, as they are used here without a test.
    triangles.clear();
    if (count == 4) {
        const glm::vec3& a = positions[corners[0]];
        // The normals of the two halves, 0-1-2 and 0-2-3. For corners (0,0), (2,1), (4,0), (2,3)
        // their z values are -4 and 12, so the product is negative and the quad is split along
        // 1-3. Both splits keep the face's turning direction.
        const glm::vec3 first = glm::cross(positions[corners[1]] - a, positions[corners[2]] - a);
        const glm::vec3 second = glm::cross(positions[corners[2]] - a, positions[corners[3]] - a);
        // The corners 1 and 3 lie on the same side of the diagonal 0-2 where it runs outside.
        if (glm::dot(first, second) < 0.0f) {
            triangles.push_back({0, 1, 3});
            triangles.push_back({1, 2, 3});
            return;
        }
    }
    // Five corners give 0-1-2, 0-2-3 and 0-3-4. Written as k + 1 < count, the test does not wrap
    // for a count of 0. A quad whose diagonal 0-2 lies inside comes here as well.
    for (std::size_t k = 1; k + 1 < count; ++k) {
        triangles.push_back({0, k, k + 1});
    }
}

// Assimp's aiProcess_FlipUVs: the viewer reads images with their first row at the top.
glm::vec2 flipped(const glm::vec2& texCoords) {
    return glm::vec2(texCoords.x, 1.0f - texCoords.y);
}

// Where a vertex of the file went in the mesh being made; kNotPlaced where it is not there yet.
constexpr std::uint32_t kNotPlaced = std::numeric_limits<std::uint32_t>::max();

// The mesh of the faces `chosen`, holding only the vertices they use. Where the faces have
// colours or texture coordinates of their own, or the vertices have no normals, every triangle
// gets three corners of its own. `placed` has one kNotPlaced entry per vertex of the file, and
// is given back so.
SceneMesh meshOf(const PlyVertices& vertices, const PlyFaces& faces,
                 const std::vector<std::size_t>& chosen, std::vector<std::uint32_t>& placed) {
    SceneMesh mesh;
    // A vertex shared by two faces can hold just one colour and one texture coordinate, so sharing
    // has to stop where faces bring their own. One face with valid coordinates is enough to switch
    // the whole mesh.
    const bool ownCorners = !faces.colors.empty() ||
                            std::find(faces.ownTexCoords.begin(), faces.ownTexCoords.end(), true) !=
                                faces.ownTexCoords.end();
    const std::size_t vertexCount = vertices.positions.size();
    const bool normals = !vertices.normals.empty();
    // The answer holds for the mesh as a whole, since each position needs a pair once any has one.
    // Vertices without coordinates from either source get zeros below.
    const bool texCoords = !vertices.texCoords.empty() || (ownCorners && !faces.texCoords.empty());
    const bool colors = !vertices.colors.empty() || !faces.colors.empty();
    std::vector<std::uint32_t> used;
    std::vector<Triangle> triangles;
    for (const std::size_t f : chosen) {
        const std::size_t first = faces.firsts[f];
        const std::size_t count = faces.firsts[f + 1] - first;
        const std::uint32_t* corners = faces.corners.data() + first;
        // This has to come before triangulate, which looks the positions up by these indices. One
        // bad index leaves out the whole face.
        if (count < 3 || !std::all_of(corners, corners + count, [vertexCount](std::uint32_t index) {
                return index < vertexCount;
            })) {
            continue;
        }
        triangulate(vertices.positions, corners, count, triangles);
        for (const Triangle& triangle : triangles) {
            mesh.faceSizes.push_back(3);
            for (const std::size_t k : triangle) {
                const std::uint32_t index = corners[k];
                // The vertex is already in this mesh, so its index is enough. Two triangles
                // sharing an edge then need four positions instead of six.
                if (!ownCorners && placed[index] != kNotPlaced) {
                    mesh.faceIndices.push_back(placed[index]);
                    continue;
                }
                // Taken before the position is added, so it is the index the new corner will have.
                // Normals, colours and texture coordinates are added in the same pass to keep that
                // index valid in each list.
                const auto at = static_cast<std::uint32_t>(mesh.positions.size());
                if (!ownCorners) {
                    placed[index] = at;
                    // Noted so that only the entries touched here are reset at the end. Filling
                    // the whole table again for every texture would cost time for each vertex of
                    // the file.
                    used.push_back(index);
                }
                mesh.faceIndices.push_back(at);
                mesh.positions.push_back(vertices.positions[index]);
                if (normals) {
                    mesh.normals.push_back(vertices.normals[index]);
                }
                if (colors) {
                    // A face's own colour goes before its vertices' colours.
                    mesh.colors.push_back(faces.colors.empty() ? vertices.colors[index]
                                                               : faces.colors[f]);
                }
                if (texCoords) {
                    const bool own = !faces.ownTexCoords.empty() && faces.ownTexCoords[f];
                    // A face's pairs are found by corner, the vertices' by index. The face's own
                    // pair comes first, then the vertex's, then zero; `first + k` is the corner's
                    // place among all faces.
                    const glm::vec2 uv = own                          ? faces.texCoords[first + k]
                                         : vertices.texCoords.empty() ? glm::vec2(0.0f)
                                                                      : vertices.texCoords[index];
                    mesh.texCoords.push_back(flipped(uv));
                }
            }
        }
    }
    for (const std::uint32_t index : used) {
        placed[index] = kNotPlaced;
    }
    // Without normals of the file's, a part is drawn as its STL twin would be.
    if (!normals) {
        flattenFaces(mesh);
    }
    return mesh;
}

// One mesh for each texture the faces choose by number, in the order of the numbers, and one of
// the faces whose number names none; one mesh of all faces where the file names at most one
// texture or its faces choose none.
std::vector<SceneMesh> meshesOf(const PlyVertices& vertices, const PlyFaces& faces,
                                const std::vector<std::string>& textureFiles) {
    const auto diffuse = static_cast<std::size_t>(TextureKind::Diffuse);
    // With one texture there is nothing to choose, so the faces' numbers are not looked at.
    const bool chosenByNumber = textureFiles.size() > 1 && !faces.textureNumbers.empty();
    // The extra list at the end takes the faces whose number is too high. With two textures there
    // are three lists, and a face with the number 7 goes to min(7, 2) = 2, the last.
    std::vector<std::vector<std::size_t>> facesOfTexture(chosenByNumber ? textureFiles.size() + 1
                                                                        : 1);
    for (std::size_t f = 0; f < faces.count(); ++f) {
        const std::size_t texture =
            chosenByNumber ? std::min<std::size_t>(faces.textureNumbers[f], textureFiles.size())
                           : 0;
        facesOfTexture[texture].push_back(f);
    }
    // One table serves all the meshes in turn, which works because meshOf gives it back with every
    // entry at kNotPlaced.
    std::vector<std::uint32_t> placed(vertices.positions.size(), kNotPlaced);
    std::vector<SceneMesh> meshes;
    for (std::size_t texture = 0; texture < facesOfTexture.size(); ++texture) {
        // Textures that no face uses make no mesh. The single list of the other case is kept
        // without this test.
        if (chosenByNumber && facesOfTexture[texture].empty()) {
            continue;
        }
        meshes.push_back(meshOf(vertices, faces, facesOfTexture[texture], placed));
        // The extra list has no file name to take, and neither has the single mesh of a file that
        // names no texture.
        if (texture < textureFiles.size()) {
            meshes.back().texturePaths[diffuse] = {textureFiles[texture]};
        }
    }
    return meshes;
}

}  // namespace

// A fault found in any reading step arrives here as Broken and becomes an outcome with its text.
// Other exceptions, such as a failed allocation, pass through to the caller.
PlyModel readPlyBytes(std::string_view bytes) {
    PlyModel model;
    try {
        const PlyHeader header = readHeader(bytes);
        // This has to come before the elements are read, as the readers reserve memory by the
        // announced counts.
        checkCountsAgainstSize(header, bytes.size() - header.dataStart);
        // The data start right after the header, and this one reader goes through all the
        // elements, so they have to be taken in the header's order.
        ValueReader values(bytes.substr(header.dataStart), header.format);
        PlyVertices vertices;
        PlyFaces faces;
        bool vertexRead = false;
        bool faceRead = false;
        for (const PlyElement& element : header.elements) {
            // The first element of each name is used; a second one is skipped like an unknown
            // element. Faces may stand before the vertices, because their indices are not tested
            // until the meshes are made.
            if (element.name == "vertex" && !vertexRead) {
                readVertices(values, element, vertices);
                vertexRead = true;
            } else if (element.name == "face" && !faceRead) {
                readFaces(values, element, faces);
                faceRead = true;
            } else {
                // Skipping still reads the values, since the next element starts where this one
                // ends.
                skipElement(values, element);
            }
        }
        // A file without a face element and one announcing 0 faces both end here. This is a
        // different outcome from Broken, so the caller can tell a file without faces from a
        // damaged one.
        if (faces.count() == 0) {
            model.outcome = PlyOutcome::NoFaces;
            model.problem = "the PLY file holds no faces";
            return model;
        }
        model.meshes = meshesOf(vertices, faces, header.textureFiles);
        model.outcome = PlyOutcome::Read;
    } catch (const Broken& broken) {
        model.outcome = PlyOutcome::Broken;
        model.problem = broken.problem;
        model.meshes.clear();
    }
    return model;
}
