// Shortening a text in its middle, measured as it is drawn.
#include "text/ShortenedText.h"

#include <cstddef>
#include <vector>

const char* const kEllipsis = "\xE2\x80\xA6";

namespace {

bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// Where each character of `text` begins, and its end.
std::vector<std::size_t> characterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (startsCharacter(text[at])) {
            starts.push_back(at);
        }
    }
    starts.push_back(text.size());
    return starts;
}

// The first `kept` characters' beginning and end around "…", the beginning keeping the odd one.
std::string withMiddleLeftOut(std::string_view text, const std::vector<std::size_t>& starts,
                              std::size_t kept) {
    const std::size_t characters = starts.size() - 1;
    const std::size_t headEnd = starts[(kept + 1) / 2];
    const std::size_t tailStart = starts[characters - kept / 2];
    std::string_view head = text.substr(0, headEnd);
    std::string_view tail = text.substr(tailStart);
    while (!head.empty() && head.back() == ' ') {
        head.remove_suffix(1);
    }
    while (!tail.empty() && tail.front() == ' ') {
        tail.remove_prefix(1);
    }
    std::string shortened;
    shortened.reserve(head.size() + 3 + tail.size());
    shortened.append(head).append(kEllipsis).append(tail);
    return shortened;
}

}  // namespace

std::string shortenedInTheMiddle(std::string_view text, int width,
                                 const std::function<int(std::string_view)>& widthOf) {
    if (widthOf(text) <= width) {
        return std::string(text);
    }
    if (widthOf(kEllipsis) > width) {
        return std::string();
    }
    const std::vector<std::size_t> starts = characterStarts(text);
    // The most characters that fit: a text made longer never grows narrower.
    std::size_t fitting = 0;
    std::size_t tooMany = starts.size() - 1;
    while (tooMany - fitting > 1) {
        const std::size_t tried = fitting + (tooMany - fitting) / 2;
        if (widthOf(withMiddleLeftOut(text, starts, tried)) <= width) {
            fitting = tried;
        } else {
            tooMany = tried;
        }
    }
    return withMiddleLeftOut(text, starts, fitting);
}

std::string shortenedFolder(std::string_view folder, int width,
                            const std::function<int(std::string_view)>& widthOf) {
    if (widthOf(folder) <= width) {
        return std::string(folder);
    }
    std::size_t separator = folder.find('/');
    while (separator != std::string_view::npos && separator + 1 < folder.size()) {
        std::string kept = std::string(kEllipsis) + std::string(folder.substr(separator));
        if (widthOf(kept) <= width) {
            return kept;
        }
        separator = folder.find('/', separator + 1);
    }
    // Even the last folder alone is too long: it is shortened, still after "…/".
    const std::size_t last = folder.rfind('/');
    if (last == std::string_view::npos) {
        return shortenedInTheMiddle(folder, width, widthOf);
    }
    return shortenedInTheMiddle(std::string(kEllipsis) + std::string(folder.substr(last)), width,
                                widthOf);
}
