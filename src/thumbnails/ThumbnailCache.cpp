// File names by URI digest, current pictures by their text chunks, and runs of the thumbnailer.
#include "thumbnails/ThumbnailCache.h"

#include <nettle/md5.h>

#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "platform/ChildProcess.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace {

const char* const kUriKey = "Thumb::URI";
const char* const kModifiedKey = "Thumb::MTime";
const char* const kSizeKey = "Thumb::Size";
const char* const kSoftwareKey = "Software";
const char* const kFileScheme = "file://";

// The thumbnailer writes nothing on standard output; anything past this is nonsense.
constexpr std::size_t kThumbnailerOutputLimit = std::size_t(1) << 20;

bool keptAsIs(unsigned char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9')) {
        return true;
    }
    for (const char* kept = "!$&'()*+,-./:=@_~"; *kept != '\0'; ++kept) {
        if (byte == static_cast<unsigned char>(*kept)) {
            return true;
        }
    }
    return false;
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

// Folders the cache makes are its owner's alone; folders already there keep their mode.
bool makePrivateFolders(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return true;
    }
    if (!folder.has_parent_path() || !makePrivateFolders(folder.parent_path())) {
        return false;
    }
    fs::create_directory(folder, error);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    return fs::is_directory(folder, error);
}

// A failure record is a one-pixel picture.
constexpr int kFailureRecordSide = 1;

// A file of the cache, which any program may have written; one that is there and cannot be
// used is told and counts as absent, so that it is made again.
PngFile readCacheFile(const std::string& path, int largestSide, bool withPixels) {
    PngFile file = readPngFile(path, largestSide, withPixels);
    if (!file.problem.empty()) {
        std::cerr << "Thumbnail cache: ignoring " << path << ": " << file.problem << std::endl;
    }
    return file;
}

bool textsMatch(const PngFile& picture, const ThumbnailSource& source) {
    return picture.read && pngText(picture, kUriKey) == source.uri &&
           pngText(picture, kModifiedKey) == std::to_string(source.modified);
}

}  // namespace

int thumbnailPixels(ThumbnailSize size) {
    return size == ThumbnailSize::Large ? 256 : 128;
}

std::string fileUriOfPath(const std::string& absolutePath) {
    static const char* const kHexDigits = "0123456789ABCDEF";
    std::string uri = kFileScheme;
    for (const char character : absolutePath) {
        const auto byte = static_cast<unsigned char>(character);
        if (keptAsIs(byte)) {
            uri += character;
        } else {
            uri += '%';
            uri += kHexDigits[byte >> 4];
            uri += kHexDigits[byte & 0x0f];
        }
    }
    return uri;
}

std::string pathOfFileUri(const std::string& uri) {
    const std::string scheme = kFileScheme;
    if (uri.compare(0, scheme.size(), scheme) != 0) {
        return std::string();
    }
    // "file:///path" or "file://localhost/path".
    std::size_t start = scheme.size();
    if (uri.compare(start, 9, "localhost") == 0) {
        start += 9;
    }
    if (start >= uri.size() || uri[start] != '/') {
        return std::string();
    }
    std::string path;
    for (std::size_t i = start; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        const int high = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(uri[i + 2]) : -1;
        if (low < 0) {
            return std::string();
        }
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

std::string md5Hex(const std::string& bytes) {
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[MD5_DIGEST_SIZE] = {};
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    static const char* const kHexDigits = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : digest) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0x0f];
    }
    return hex;
}

std::string thumbnailFileName(const std::string& uri) {
    return md5Hex(uri) + ".png";
}

std::string thumbnailCacheFolder() {
    const std::string root = platform::userCacheRoot();
    return root.empty() ? root : root + "/thumbnails";
}

std::string thumbnailerProgramPath() {
    return platform::programFilePath("meshkeep-thumbnailer",
                                     "../libexec/meshkeep/meshkeep-thumbnailer");
}

ThumbnailSource thumbnailSourceOf(const std::string& modelPath) {
    ThumbnailSource source;
    std::error_code error;
    const fs::path canonical = fs::canonical(modelPath, error);
    if (error || !fs::is_regular_file(canonical, error)) {
        return source;
    }
    const auto size = fs::file_size(canonical, error);
    if (error) {
        return source;
    }
    source.modified = platform::fileModifiedSeconds(canonical.string());
    if (source.modified < 0) {
        return source;
    }
    source.path = canonical.string();
    source.uri = fileUriOfPath(source.path);
    source.size = static_cast<long long>(size);
    source.found = true;
    return source;
}

std::vector<PngText> thumbnailTexts(const ThumbnailSource& source) {
    return {{kUriKey, source.uri},
            {kModifiedKey, std::to_string(source.modified)},
            {kSizeKey, std::to_string(source.size)},
            {kSoftwareKey, std::string("Meshkeep ") + MESHKEEP_VERSION}};
}

ThumbnailCache::ThumbnailCache(std::string folder, std::string thumbnailer)
    : folder_(std::move(folder)), thumbnailer_(std::move(thumbnailer)) {}

std::string ThumbnailCache::picturePath(const std::string& uri, ThumbnailSize size) const {
    return folder_ + (size == ThumbnailSize::Large ? "/large/" : "/normal/") +
           thumbnailFileName(uri);
}

PngFile ThumbnailCache::readPicture(const std::string& uri, ThumbnailSize size) const {
    return readCacheFile(picturePath(uri, size), thumbnailPixels(size), true);
}

std::string ThumbnailCache::failurePath(const std::string& uri) const {
    return folder_ + "/fail/meshkeep-" + MESHKEEP_VERSION + "/" + thumbnailFileName(uri);
}

ThumbnailLookup ThumbnailCache::lookup(const std::string& modelPath, ThumbnailSize size) const {
    return lookupSource(thumbnailSourceOf(modelPath), size);
}

ThumbnailLookup ThumbnailCache::lookupSource(const ThumbnailSource& source,
                                             ThumbnailSize size) const {
    ThumbnailLookup result;
    if (!source.found || folder_.empty()) {
        return result;
    }
    const std::string picture = picturePath(source.uri, size);
    if (textsMatch(readCacheFile(picture, thumbnailPixels(size), false), source)) {
        result.state = ThumbnailState::Current;
        result.picture = picture;
        return result;
    }
    result.state =
        textsMatch(readCacheFile(failurePath(source.uri), kFailureRecordSide, false), source)
            ? ThumbnailState::Failed
            : ThumbnailState::Missing;
    return result;
}

ThumbnailLookup ThumbnailCache::ensure(const std::string& modelPath, ThumbnailSize size) const {
    const ThumbnailSource source = thumbnailSourceOf(modelPath);
    const ThumbnailLookup found = lookupSource(source, size);
    if (found.state != ThumbnailState::Missing) {
        return found;
    }
    if (makePicture(source, size) == PictureRun::Failed) {
        recordFailure(source);
    }
    return lookupSource(source, size);
}

std::string ThumbnailCache::pictureToMake(const ThumbnailSource& source, ThumbnailSize size) const {
    if (!source.found || folder_.empty()) {
        return std::string();
    }
    std::string picture = picturePath(source.uri, size);
    return makePrivateFolders(fs::path(picture).parent_path()) ? picture : std::string();
}

std::vector<std::string> ThumbnailCache::servingArguments(ThumbnailSize size) {
    return {"--serve", "-s", std::to_string(thumbnailPixels(size))};
}

std::string ThumbnailCache::servingRequest(const std::vector<ThumbnailSource>& sources,
                                           const std::vector<std::string>& pictures) {
    std::string request;
    for (std::size_t i = 0; i < sources.size() && i < pictures.size(); ++i) {
        request += sources[i].path;
        request.push_back('\0');
        request += pictures[i];
        request.push_back('\0');
    }
    return request;
}

bool ThumbnailCache::tookPicture(const ThumbnailSource& source, ThumbnailSize size,
                                 bool thumbnailerFailed) const {
    if (textsMatch(readCacheFile(picturePath(source.uri, size), thumbnailPixels(size), false),
                   source)) {
        return true;
    }
    if (thumbnailerFailed) {
        recordFailure(source);
    }
    return false;
}

ThumbnailCache::PictureRun ThumbnailCache::makePicture(const ThumbnailSource& source,
                                                       ThumbnailSize size) const {
    const std::string picture = pictureToMake(source, size);
    if (picture.empty()) {
        return PictureRun::NotRun;
    }
    const platform::ChildOutcome outcome = platform::runChildProcess(
        thumbnailer_, {"-s", std::to_string(thumbnailPixels(size)), source.path, picture},
        kThumbnailerTimeLimit, kThumbnailerOutputLimit);
    // A thumbnailer that is not there says nothing about the file.
    if (outcome.ending == platform::ChildEnding::NotStarted) {
        return PictureRun::NotRun;
    }
    const bool made = outcome.ending == platform::ChildEnding::Exited && outcome.exitCode == 0 &&
                      textsMatch(readCacheFile(picture, thumbnailPixels(size), false), source);
    return made ? PictureRun::Made : PictureRun::Failed;
}

void ThumbnailCache::recordFailure(const ThumbnailSource& source) const {
    const std::string record = failurePath(source.uri);
    if (!makePrivateFolders(fs::path(record).parent_path())) {
        return;
    }
    // The record is a one-pixel picture carrying the file's URI and time.
    RgbaImage pixel;
    pixel.width = 1;
    pixel.height = 1;
    pixel.pixels.assign(4, 0);
    writePngFile(record, pixel, thumbnailTexts(source));
}
