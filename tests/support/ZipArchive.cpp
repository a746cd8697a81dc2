/*
 * Builds zip archives and deflate streams in memory as strings of bytes. The archive writer
 * appends each entry's local header and data while collecting the matching central directory
 * records, then adds that directory and the end record. Entry data is taken as it is and never
 * compressed here; a deflated entry brings its own stream, such as one made by the bit writer
 * below, and its own checksum and size.
 */
#include "support/ZipArchive.h"

#include <array>

namespace testing_support {

namespace {

// Low byte first, as zip requires: 0x1234 becomes 34 12. Higher bits are dropped.
void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// Deflate writes its bits least significant first; Huffman codes go most significant first.
class BitWriter {
public:
    // For plain numbers such as block headers.
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            push((value >> i) & 1u);
        }
    }
    // For Huffman codes: 0xC5 in 8 bits goes out as 1, 1, 0, 0, 0, 1, 0, 1.
    void code(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            push((value >> i) & 1u);
        }
    }
    // Pads a partial last byte with zero bits. Call it once, at the end, because the pending bits
    // are not cleared.
    std::string finish() {
        if (used_ > 0) {
            out_.push_back(static_cast<char>(current_));
        }
        return out_;
    }

private:
    // The first bit lands in the lowest place of the byte. Between calls used_ stays from 0 to 7.
    void push(std::uint32_t bit) {
        current_ |= bit << used_;
        if (++used_ == 8) {
            out_.push_back(static_cast<char>(current_));
            current_ = 0;
            used_ = 0;
        }
    }
    std::string out_;
    std::uint32_t current_ = 0;
    int used_ = 0;
};

// The fixed Huffman code of a literal byte.
void literal(BitWriter& writer, unsigned char byte) {
    // Bytes below 144 have 8-bit codes and the rest 9-bit ones: 65 gives 0x71, 200 gives 0x1C8.
    if (byte < 144) {
        writer.code(0x30u + byte, 8);
    } else {
        writer.code(0x190u + (byte - 144u), 9);
    }
}

}  // namespace

std::uint32_t crc32Of(const std::string& bytes) {
    // Built on the first call and reused afterwards.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> made{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            made[n] = c;
        }
        return made;
    }();
    // Starting and ending with all bits flipped makes the checksum of empty input 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xffu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string zipArchive(const std::vector<ZipEntry>& entries) {
    std::string archive;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        // A deflated entry's values are used even when 0, since they cannot be read off the
        // compressed bytes. A nonzero value on a stored entry also goes in unchecked, so headers
        // can contradict the data.
        const std::uint32_t crc =
            entry.deflated || entry.crc != 0 ? entry.crc : crc32Of(entry.data);
        const std::uint32_t size = entry.deflated || entry.uncompressedSize != 0
                                       ? entry.uncompressedSize
                                       : static_cast<std::uint32_t>(entry.data.size());
        // Taken before the local header is added, so the directory record points at that header's
        // first byte.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        const std::uint32_t method = entry.deflated ? 8 : 0;
        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, 0);
        put16(archive, method);
        put32(archive, 0);
        put32(archive, crc);
        put32(archive, static_cast<std::uint32_t>(entry.data.size()));
        put32(archive, size);
        put16(archive, static_cast<std::uint32_t>(entry.name.size()));
        put16(archive, 0);
        archive += entry.name;
        archive += entry.data;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(entry.data.size()));
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        // One 32-bit zero covers two 16-bit fields, the extra and comment lengths.
        put32(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += entry.name;
    }
    // Measured before the directory is appended, which makes it the directory's start.
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put32(archive, 0);
    put16(archive, static_cast<std::uint32_t>(entries.size()));
    put16(archive, static_cast<std::uint32_t>(entries.size()));
    put32(archive, static_cast<std::uint32_t>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

std::string deflatedRepeats(const std::string& prefix, std::uint64_t repeats) {
    BitWriter writer;
    writer.bits(1, 1);  // the last block
    writer.bits(1, 2);  // fixed Huffman codes
    for (const char c : prefix) {
        literal(writer, static_cast<unsigned char>(c));
    }
    // Each round costs 13 bits and copies the previous byte 258 times, so a nonzero count needs a
    // non-empty prefix. With "ab" and 2 repeats the stream expands to 518 bytes: "ab" and 516 more
    // of "b".
    for (std::uint64_t i = 0; i < repeats; ++i) {
        writer.code(0xC5, 8);  // length 258 (code 285)
        writer.code(0, 5);     // distance 1
    }
    writer.code(0, 7);  // end of block (code 256)
    return writer.finish();
}

std::vector<ZipEntry> threeMfPackage(const std::string& modelXml) {
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"model\" "
        "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>";
    const std::string relationships =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
    // The relationship's target starts with a slash, while the zip entry name does not. Checksums
    // and sizes are left at 0, so zipArchive works them out from the data.
    return {ZipEntry{"[Content_Types].xml", types}, ZipEntry{"_rels/.rels", relationships},
            ZipEntry{"3D/3dmodel.model", modelXml}};
}

}  // namespace testing_support
