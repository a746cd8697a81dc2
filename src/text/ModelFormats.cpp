#include "text/ModelFormats.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

// Every extension is four bytes, its dot included.
constexpr std::size_t kExtensionBytes = 4;

constexpr std::array<std::pair<std::string_view, ModelFormat>, 4> kModelExtensions{{
    {".stl", ModelFormat::Stl},
    {".obj", ModelFormat::Obj},
    {".3mf", ModelFormat::ThreeMf},
    {".ply", ModelFormat::Ply},
}};

}  // namespace

std::optional<ModelFormat> modelFormatOf(std::string_view path) {
    if (path.size() < kExtensionBytes) {
        return std::nullopt;
    }
    // Every path of an import's walk passes here: its last bytes are compared in place. ASCII
    // bytes stand only for ASCII characters in UTF-8, so this is the rule on the characters.
    char extension[kExtensionBytes];
    for (std::size_t i = 0; i < kExtensionBytes; ++i) {
        const char letter = path[path.size() - kExtensionBytes + i];
        extension[i] =
            letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    }
    const std::string_view lower(extension, kExtensionBytes);
    for (const auto& [name, format] : kModelExtensions) {
        if (lower == name) {
            return format;
        }
    }
    return std::nullopt;
}

std::optional<ModelFormat> modelFormatOfExtension(std::string_view extension) {
    if (extension.size() != kExtensionBytes) {
        return std::nullopt;
    }
    return modelFormatOf(extension);
}

bool isModelPath(std::string_view path) {
    return modelFormatOf(path).has_value();
}

bool isThreeMfPath(std::string_view path) {
    return modelFormatOf(path) == ModelFormat::ThreeMf;
}
