// Reading a dropped text/uri-list.
#include "text/DroppedText.h"

#include "text/TextConversions.h"

namespace {

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// An escaped NUL would end the path early ("a.stl%00.png" names "a.stl"), an escaped "/" split a
// name into folders: such a URI names no file.
bool escapesNulOrSlash(const std::string& encoded) {
    for (std::size_t at = encoded.find('%'); at != std::string::npos && at + 2 < encoded.size();
         at = encoded.find('%', at + 1)) {
        const std::string escape = encoded.substr(at + 1, 2);
        if (escape == "00" || escape == "2F" || escape == "2f") {
            return true;
        }
    }
    return false;
}

// The path of one line of the list; empty when the line names no local file.
std::string pathOfLine(const std::string& line) {
    const std::string scheme = "file://";
    if (startsWith(line, scheme)) {
        // file:///path or file://host/path: the path begins at the first '/' after the host.
        const std::size_t pathStart = line.find('/', scheme.size());
        return pathStart == std::string::npos || escapesNulOrSlash(line.substr(pathStart))
                   ? std::string()
                   : percentDecoded(line.substr(pathStart));
    }
    return startsWith(line, "/") ? line : std::string();
}

}  // namespace

std::string percentDecoded(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
            hexDigitValue(text[i + 2]) >= 0) {
            decoded +=
                static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::vector<std::string> droppedPaths(const std::string& text) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    // A text that ends in a newline gets one more round with an empty line, which is skipped;
    // after the last line `start` is past the size and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line.front() != '#') {
            const std::string path = pathOfLine(line);
            if (!path.empty()) {
                paths.push_back(path);
            }
        }
        start = end + 1;
    }
    return paths;
}
