// The reader of the thumbnail cache's pictures on any file content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "thumbnails/PngFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The list's size and the largest any caller may ask for.
    for (const int side : {128, kLargestReadPictureSide}) {
        const PngFile texts = decodePng(bytes, side, false);
        const PngFile picture = decodePng(bytes, side, true);
        for (const PngFile* file : {&texts, &picture}) {
            // A refusal says why; nothing refused is half there.
            if (file->read == !file->problem.empty() ||
                (!file->read && (!file->texts.empty() || file->image.width != 0 ||
                                 file->image.height != 0 || !file->image.pixels.empty()))) {
                std::abort();
            }
        }
        if (!picture.read) {
            continue;
        }
        // Whatever is read is within the size asked for, and its pixels are all there.
        const RgbaImage& image = picture.image;
        if (image.width < 1 || image.height < 1 || image.width > side || image.height > side ||
            image.pixels.size() != std::size_t(4) * static_cast<std::size_t>(image.width) *
                                       static_cast<std::size_t>(image.height)) {
            std::abort();
        }
        // The header and the texts before the pixels are what the texts alone read finds.
        if (!texts.read || texts.image.width != image.width || texts.image.height != image.height ||
            texts.texts.size() != picture.texts.size()) {
            std::abort();
        }
    }
    return 0;
}
