// Writing and reading PNG files with libpng, whose errors arrive by longjmp.
#include "thumbnails/PngFiles.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/FileReading.h"
#include "platform/FileWriting.h"

namespace fs = std::filesystem;

namespace {

// Text chunks and other ancillary ones a picture may carry: a thumbnail has a handful.
constexpr png_uint_32 kMostAncillaryChunks = 64;
// The bytes one ancillary chunk may take, its compressed text unpacked.
constexpr png_alloc_size_t kLargestChunk = png_alloc_size_t(1) << 20;
// What libpng may ask for at once while reading: a chunk, or a row of the widest picture at 16
// bits a channel. Anything more comes of a header nobody checked, and is refused.
constexpr png_alloc_size_t kLargestReadAllocation = kLargestChunk + (png_alloc_size_t(64) << 10);
// The chunks a read keeps besides the image's own; every other one is passed over unread.
constexpr png_byte kKeptChunks[] = {'t', 'R', 'N', 'S', '\0', 't', 'E', 'X', 't', '\0',
                                    'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0'};

// What one read or write of libpng's is told of a failure: the message of the error that ended
// it by longjmp.
struct PngFailure {
    std::string message;
};

void failed(png_structp png, png_const_charp message) {
    static_cast<PngFailure*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

// Warnings are about chunks that are left out; a picture that loses what matters is refused
// by its reader.
void warned(png_structp, png_const_charp) {}

png_voidp boundedAllocation(png_structp, png_alloc_size_t size) {
    return size <= kLargestReadAllocation ? std::malloc(size) : nullptr;
}

void releaseAllocation(png_structp, png_voidp memory) {
    std::free(memory);
}

// Owns libpng's structures of one read or write.
class PngHandles {
public:
    PngHandles(bool writing, PngFailure& failure) : writing_(writing) {
        png_ = writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, failed, warned)
                       : png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &failure, failed, warned,
                                                  nullptr, boundedAllocation, releaseAllocation);
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
        }
    }
    ~PngHandles() {
        if (png_ == nullptr) {
            return;
        }
        if (writing_) {
            png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
        } else {
            png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
        }
    }
    PngHandles(const PngHandles&) = delete;
    PngHandles& operator=(const PngHandles&) = delete;

    bool ready() const { return info_ != nullptr; }

    bool writing_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// The bytes a decode reads from, and how far it has come.
struct PngInput {
    const std::string& bytes;
    std::size_t offset = 0;
};

void readInput(png_structp png, png_bytep data, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (length > input->bytes.size() - input->offset) {
        png_error(png, "the file ends too soon");
    }
    std::memcpy(data, input->bytes.data() + input->offset, length);
    input->offset += length;
}

// The most bytes a PNG of `side` pixels a side is read from: its rows at 16 bits a channel
// stored without compression, with room for the chunks around them.
std::size_t pngByteLimit(int side) {
    const auto pixels = static_cast<std::size_t>(side);
    return (8 * pixels + 1) * pixels * 9 / 8 + (std::size_t(1) << 20);
}

int boundedSide(int largestSide) {
    return std::clamp(largestSide, 1, kLargestReadPictureSide);
}

// No object with a destructor lives in these two frames: libpng leaves them by longjmp.
void appendOutput(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

void flushOutput(png_structp) {}

bool encode(PngHandles& handles, std::string& output, const RgbaImage& image,
            std::vector<png_text>& chunks, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(handles.png_))) {
        return false;
    }
    png_set_write_fn(handles.png_, &output, appendOutput, flushOutput);
    png_set_IHDR(handles.png_, handles.info_, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_text(handles.png_, handles.info_, chunks.data(), static_cast<int>(chunks.size()));
    // A picture is written once per model and read often: the fast setting costs a few more
    // bytes for a fraction of the time.
    png_set_compression_level(handles.png_, 1);
    png_set_filter(handles.png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(handles.png_, handles.info_);
    png_write_image(handles.png_, rows.data());
    png_write_end(handles.png_, nullptr);
    return true;
}

enum class Decoding { Done, TooLarge, Failed };

Decoding decode(PngHandles& handles, PngInput& input, int largestSide, bool withPixels,
                PngFile& result, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(handles.png_))) {
        return Decoding::Failed;
    }
    png_set_read_fn(handles.png_, &input, readInput);
    // What libpng would let pass as a warning (a chunk longer than the bound, compressed data
    // past the image's end) is a file that does not match its header: refused.
    png_set_benign_errors(handles.png_, 0);
    png_set_chunk_cache_max(handles.png_, kMostAncillaryChunks);
    png_set_chunk_malloc_max(handles.png_, kLargestChunk);
    png_set_keep_unknown_chunks(handles.png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(handles.png_, PNG_HANDLE_CHUNK_AS_DEFAULT, kKeptChunks,
                                sizeof kKeptChunks / 5);
    png_read_info(handles.png_, handles.info_);
    const png_uint_32 width = png_get_image_width(handles.png_, handles.info_);
    const png_uint_32 height = png_get_image_height(handles.png_, handles.info_);
    // The header alone says how much the pixels will take: nothing is allocated from it until
    // it is within what the caller expects.
    result.image.width = static_cast<int>(width);
    result.image.height = static_cast<int>(height);
    if (width > static_cast<png_uint_32>(largestSide) ||
        height > static_cast<png_uint_32>(largestSide)) {
        return Decoding::TooLarge;
    }
    png_textp chunks = nullptr;
    int chunkCount = 0;
    png_get_text(handles.png_, handles.info_, &chunks, &chunkCount);
    for (int i = 0; i < chunkCount; ++i) {
        result.texts.push_back({chunks[i].key, chunks[i].text != nullptr ? chunks[i].text : ""});
    }
    if (!withPixels) {
        return Decoding::Done;
    }
    png_set_expand(handles.png_);
    png_set_strip_16(handles.png_);
    png_set_gray_to_rgb(handles.png_);
    png_set_add_alpha(handles.png_, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(handles.png_);
    png_read_update_info(handles.png_, handles.info_);
    const std::size_t stride = std::size_t(4) * width;
    if (png_get_rowbytes(handles.png_, handles.info_) != stride) {
        png_error(handles.png_, "not read as RGBA");
    }
    result.image.pixels.resize(stride * height);
    rows.resize(height);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row] = result.image.pixels.data() + row * stride;
    }
    png_read_image(handles.png_, rows.data());
    png_read_end(handles.png_, nullptr);
    return Decoding::Done;
}

// The name stays in the folder of `path`, because a rename cannot cross file systems. The
// generator is seeded once per process, and each call draws a new number.
std::string temporaryNameBeside(const std::string& path) {
    static std::mt19937_64 numbers{std::random_device{}()};
    return path + ".tmp-" + std::to_string(numbers());
}

bool encodePng(const RgbaImage& image, const std::vector<PngText>& texts, std::string& output) {
    PngFailure failure;
    PngHandles handles(true, failure);
    std::vector<png_text> chunks(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[i].key.c_str());
        chunks[i].text = const_cast<char*>(texts[i].value.c_str());
        chunks[i].text_length = texts[i].value.size();
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    const std::size_t stride = std::size_t(4) * static_cast<std::size_t>(image.width);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row] = const_cast<png_bytep>(image.pixels.data() + row * stride);
    }
    return handles.ready() && encode(handles, output, image, chunks, rows);
}

bool wellFormed(const RgbaImage& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == std::size_t(4) * static_cast<std::size_t>(image.width) *
                                      static_cast<std::size_t>(image.height);
}

}  // namespace

std::string newFileBeside(const std::string& path) {
    const std::string name = temporaryNameBeside(path);
    // "x": never over a file someone else made under this name, nor through a link.
    std::FILE* file = std::fopen(name.c_str(), "wbx");
    if (file == nullptr) {
        return std::string();
    }
    std::fclose(file);
    std::error_code error;
    fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    error);
    if (error) {
        fs::remove(name, error);
        return std::string();
    }
    return name;
}

bool writePngFileInPlace(const std::string& path, const RgbaImage& image,
                         const std::vector<PngText>& texts) {
    std::string bytes;
    if (!wellFormed(image) || !encodePng(image, texts, bytes)) {
        return false;
    }
    // The caller may hold the file open and read it once we end, so it is written where it is;
    // a FIFO or a link in its place is refused rather than waited on or followed.
    platform::WritableFile file;
    return file.open(path, platform::WritableFile::Start::Empty) ==
               platform::WritableFile::Opened::Yes &&
           file.write(bytes.data(), bytes.size());
}

bool writePngFile(const std::string& path, const RgbaImage& image,
                  const std::vector<PngText>& texts) {
    if (!wellFormed(image)) {
        return false;
    }
    const std::string temporary = newFileBeside(path);
    if (temporary.empty()) {
        return false;
    }
    std::error_code error;
    if (writePngFileInPlace(temporary, image, texts)) {
        fs::rename(temporary, path, error);
        if (!error) {
            return true;
        }
    }
    fs::remove(temporary, error);
    return false;
}

PngFile readPngFile(const std::string& path, int largestSide, bool withPixels) {
    const int side = boundedSide(largestSide);
    std::string bytes;
    PngFile unread;
    switch (platform::readRegularFileWithin(path, pngByteLimit(side), bytes)) {
        case platform::FileReading::Read:
            return decodePng(bytes, side, withPixels);
        case platform::FileReading::Absent:
            return unread;
        case platform::FileReading::NotRegularFile:
            unread.problem = "not a regular file";
            return unread;
        case platform::FileReading::TooLarge:
            unread.problem =
                "more bytes than a picture of " + std::to_string(side) + " pixels a side takes";
            return unread;
        case platform::FileReading::Unreadable:
            break;
    }
    unread.problem = "cannot be read";
    return unread;
}

PngFile decodePng(const std::string& bytes, int largestSide, bool withPixels) {
    const int side = boundedSide(largestSide);
    PngFile result;
    constexpr std::size_t kSignatureBytes = 8;
    if (bytes.size() < kSignatureBytes ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, kSignatureBytes) != 0) {
        result.problem = "not a PNG file";
        return result;
    }
    PngFailure failure;
    PngHandles handles(false, failure);
    if (!handles.ready()) {
        result.problem = "out of memory";
        return result;
    }
    PngInput input{bytes, kSignatureBytes};
    png_set_sig_bytes(handles.png_, kSignatureBytes);
    std::vector<png_bytep> rows;
    const Decoding decoding = decode(handles, input, side, withPixels, result, rows);
    if (decoding == Decoding::Done) {
        result.read = true;
        return result;
    }
    PngFile refused;
    refused.problem = decoding == Decoding::TooLarge
                          ? std::to_string(result.image.width) + " x " +
                                std::to_string(result.image.height) + " pixels, more than " +
                                std::to_string(side) + " a side"
                          : "a damaged PNG: " + failure.message;
    return refused;
}

// When a key occurs twice, the first one counts. A missing key gives nullopt, which differs from a
// key whose value is empty.
std::optional<std::string> pngText(const PngFile& file, const std::string& key) {
    for (const PngText& text : file.texts) {
        if (text.key == key) {
            return text.value;
        }
    }
    return std::nullopt;
}
