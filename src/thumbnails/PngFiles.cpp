// Writing and reading PNG files with libpng, whose errors arrive by longjmp.
#include "thumbnails/PngFiles.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Owns the C file and libpng's structures of one read or write.
class PngHandles {
public:
    PngHandles(std::FILE* file, bool writing) : file_(file), writing_(writing) {
        if (file_ == nullptr) {
            return;
        }
        png_ = writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)
                       : png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
        }
    }
    ~PngHandles() {
        if (png_ != nullptr) {
            if (writing_) {
                png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
            } else {
                png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
            }
        }
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    PngHandles(const PngHandles&) = delete;
    PngHandles& operator=(const PngHandles&) = delete;

    bool ready() const { return info_ != nullptr; }
    // Closes the file, reporting whether everything written reached it.
    bool closeFile() {
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return closed;
    }

    std::FILE* file_;
    bool writing_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// No object with a destructor lives in these two frames: libpng leaves them by longjmp.
bool encode(PngHandles& handles, const RgbaImage& image, std::vector<png_text>& chunks,
            std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(handles.png_))) {
        return false;
    }
    png_init_io(handles.png_, handles.file_);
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

bool decode(PngHandles& handles, bool withPixels, PngFile& result, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(handles.png_))) {
        return false;
    }
    png_init_io(handles.png_, handles.file_);
    png_read_info(handles.png_, handles.info_);
    png_textp chunks = nullptr;
    int chunkCount = 0;
    png_get_text(handles.png_, handles.info_, &chunks, &chunkCount);
    for (int i = 0; i < chunkCount; ++i) {
        result.texts.push_back({chunks[i].key, chunks[i].text != nullptr ? chunks[i].text : ""});
    }
    result.image.width = static_cast<int>(png_get_image_width(handles.png_, handles.info_));
    result.image.height = static_cast<int>(png_get_image_height(handles.png_, handles.info_));
    if (!withPixels) {
        return true;
    }
    png_set_expand(handles.png_);
    png_set_strip_16(handles.png_);
    png_set_gray_to_rgb(handles.png_);
    png_set_add_alpha(handles.png_, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(handles.png_);
    png_read_update_info(handles.png_, handles.info_);
    const std::size_t stride = std::size_t(4) * static_cast<std::size_t>(result.image.width);
    result.image.pixels.resize(stride * static_cast<std::size_t>(result.image.height));
    rows.resize(static_cast<std::size_t>(result.image.height));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row] = result.image.pixels.data() + row * stride;
    }
    png_read_image(handles.png_, rows.data());
    png_read_end(handles.png_, nullptr);
    return true;
}

std::string temporaryNameBeside(const std::string& path) {
    static std::mt19937_64 numbers{std::random_device{}()};
    return path + ".tmp-" + std::to_string(numbers());
}

bool writeInto(std::FILE* file, const RgbaImage& image, const std::vector<PngText>& texts) {
    PngHandles handles(file, true);
    if (handles.file_ == nullptr) {
        return false;
    }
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
    return handles.ready() && encode(handles, image, chunks, rows) && handles.closeFile();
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
    return wellFormed(image) && writeInto(std::fopen(path.c_str(), "wb"), image, texts);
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

PngFile readPngFile(const std::string& path, bool withPixels) {
    PngFile result;
    PngHandles handles(std::fopen(path.c_str(), "rb"), false);
    if (!handles.ready()) {
        return result;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, handles.file_) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return result;
    }
    png_set_sig_bytes(handles.png_, sizeof signature);
    std::vector<png_bytep> rows;
    result.read = decode(handles, withPixels, result, rows);
    if (!result.read) {
        return PngFile();
    }
    return result;
}

std::optional<std::string> pngText(const PngFile& file, const std::string& key) {
    for (const PngText& text : file.texts) {
        if (text.key == key) {
            return text.value;
        }
    }
    return std::nullopt;
}
