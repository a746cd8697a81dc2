// File names by URI digest, current pictures by their text chunks, and runs of the thumbnailer.
#include "thumbnails/ThumbnailCache.h"

#include <nettle/md5.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "platform/ChildProcess.h"
#include "platform/Platform.h"
#include "text/ModelFormats.h"
#include "text/TextConversions.h"

namespace fs = std::filesystem;

namespace {

// These keys are written by thumbnailTexts and read back by pictureIsCurrent. Renaming the URI,
// time or look key makes each of our pictures already in the cache count as out of date.
const char* const kUriKey = "Thumb::URI";
const char* const kModifiedKey = "Thumb::MTime";
const char* const kSizeKey = "Thumb::Size";
const char* const kSoftwareKey = "Software";
// Holds the file URIs of companions missing when the picture was drawn, separated by single
// spaces. The key is left out when none was missing.
const char* const kIncompleteKey = "X-Meshkeep-Incomplete";
// How Meshkeep's pictures are drawn: one of its own drawn another way (before models stood on
// their plate) is drawn again, so that the picture shows what the window shows.
const char* const kLookKey = "X-Meshkeep-Look";
// A new value here has our own pictures drawn again, and retires failure records too, since they
// carry the same texts.
const char* const kCurrentLook = "plate";
// The blank at the end belongs to the prefix: the version is appended to it directly.
const char* const kOwnSoftware = "Meshkeep ";
const char* const kFileScheme = "file:";
// GNOME's thumbnail factory runs thumbnailers in a sandbox that shows them the model alone, and
// saves their pictures with texts of its own, without ours.
const char* const kSandboxedFactory = "GNOME::ThumbnailFactory";

// Enough to tell a picture drawn without its companions; the rest are left unnamed.
constexpr std::size_t kNamedCompanions = 32;

// The thumbnailer writes nothing on standard output; anything past this is nonsense.
constexpr std::size_t kThumbnailerOutputLimit = std::size_t(1) << 20;

// Whether a byte stands unescaped in a file URI. The URI's digest names the cache file, so adding
// or removing a byte here loses the pictures of the paths that contain it. "%" is not kept, so
// "100%" becomes "100%25".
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

// Folders the cache makes are its owner's alone; folders already there keep their mode.
bool makePrivateFolders(const fs::path& folder) {
    // Works upwards until it meets a folder that exists, then creates the missing ones on the way
    // back down. A relative path whose first folder is missing runs out of parents and fails.
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return true;
    }
    if (!folder.has_parent_path() || !makePrivateFolders(folder.parent_path())) {
        return false;
    }
    fs::create_directory(folder, error);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    // Asks again instead of trusting the error of the creation, so a folder another process made
    // in the meantime counts as success.
    return fs::is_directory(folder, error);
}

// The URIs a list of them separated by spaces holds (a URI has its spaces escaped).
std::vector<std::string> urisOf(const std::string& list) {
    std::vector<std::string> uris;
    std::size_t start = 0;
    while (start < list.size()) {
        // Without a further space, find gives npos, which min brings back to the end of the list.
        // Two spaces in a row give an empty piece, which is dropped.
        const std::size_t end = std::min(list.find(' ', start), list.size());
        if (end > start) {
            uris.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return uris;
}

// A model of this kind may name other files it is drawn with: an OBJ its material library and
// through it textures.
bool namesCompanionFiles(const std::string& path) {
    return modelFormatOfExtension(fs::path(path).extension().string()) == ModelFormat::Obj;
}

// A URI that does not decode gives an empty path and counts as not arrived, so a garbled list does
// not have the picture drawn again each time.
bool companionArrived(const std::string& uri) {
    const std::string path = pathOfFileUri(uri);
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

// A failure record is a one-pixel picture.
constexpr int kFailureRecordSide = 1;

// A file of the cache, which any program may have written; one that is there and cannot be
// used is told and counts as absent, so that it is made again.
PngFile readCacheFile(const std::string& path, int largestSide, bool withPixels) {
    PngFile file = readPngFile(path, largestSide, withPixels);
    // A file that is simply absent has no problem text, so an ordinary miss is not reported.
    if (!file.problem.empty()) {
        std::cerr << "Thumbnail cache: ignoring " << path << ": " << file.problem << std::endl;
    }
    return file;
}

}  // namespace

// Whole seconds of a decimal time, the fraction checked but cut off: "1700000000.25" gives
// 1700000000, while "12.", ".5" and "-3" give nothing. At most 18 digits are taken, which fit a
// long long, so stoll cannot throw.
std::optional<long long> thumbnailSeconds(const std::string& text) {
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    if (whole.empty() || whole.size() > 18 ||
        whole.find_first_not_of("0123456789") != std::string::npos ||
        (point != std::string::npos &&
         (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string::npos))) {
        return std::nullopt;
    }
    return std::stoll(whole);
}

// Judges pictures and failure records alike by their texts, so reading without pixels is enough. A
// missing text compares unequal to any value, so a picture without a URI is never current.
bool pictureIsCurrent(const PngFile& picture, const ThumbnailSource& source) {
    if (!picture.read || pngText(picture, kUriKey) != source.uri) {
        return false;
    }
    const std::optional<std::string> modified = pngText(picture, kModifiedKey);
    if (!modified || thumbnailSeconds(*modified) != source.modified) {
        return false;
    }
    const std::optional<std::string> software = pngText(picture, kSoftwareKey);
    // Such a picture cannot say which companions were missing, so for a model that may have some
    // it is not relied on.
    if (software == std::string(kSandboxedFactory) && namesCompanionFiles(source.path)) {
        return false;
    }
    // Only a picture whose software text begins with our prefix must carry the current look; those
    // of other programs are accepted without it.
    if (software && software->rfind(kOwnSoftware, 0) == 0 &&
        pngText(picture, kLookKey) != std::string(kCurrentLook)) {
        return false;
    }
    const std::optional<std::string> missing = pngText(picture, kIncompleteKey);
    if (!missing) {
        return true;
    }
    const std::vector<std::string> companions = urisOf(*missing);
    // A picture drawn without its companions stays current while all of them are still missing;
    // the first to arrive has it drawn again.
    return std::none_of(companions.begin(), companions.end(), companionArrived);
}

// The side asked of the thumbnailer and also the largest side accepted when the cache file is read
// back, so a wider or taller picture is ignored.
int thumbnailPixels(ThumbnailSize size) {
    return size == ThumbnailSize::Large ? 256 : 128;
}

std::string fileUriOfPath(const std::string& absolutePath) {
    static const char* const kHexDigits = "0123456789ABCDEF";
    std::string uri = std::string(kFileScheme) + "//";
    for (const char character : absolutePath) {
        // Where char is signed, a byte above 127 would be negative and index outside the digits.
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

// Gives the empty string for whatever does not name a local path: another scheme, another host, or
// a broken escape.
std::string pathOfFileUri(const std::string& uri) {
    const std::string scheme = kFileScheme;
    if (uri.compare(0, scheme.size(), scheme) != 0) {
        return std::string();
    }
    // "file:///path", "file://localhost/path", or "file:/path" without an authority.
    std::size_t start = scheme.size();
    if (uri.compare(start, 2, "//") == 0) {
        start += 2;
        if (uri.compare(start, 9, "localhost") == 0) {
            start += 9;
        }
    }
    // Also turns away a host that merely begins with "localhost", as the next character is then
    // not a "/".
    if (start >= uri.size() || uri[start] != '/') {
        return std::string();
    }
    std::string path;
    for (std::size_t i = start; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // Both digits must lie inside the text, so a URI ending in "%4" is refused. For "%20",
        // high is 2 and low is 0, giving 32, a space.
        const int high = i + 2 < uri.size() ? hexDigitValue(uri[i + 1]) : -1;
        const int low = high >= 0 ? hexDigitValue(uri[i + 2]) : -1;
        if (low < 0) {
            return std::string();
        }
        const char decoded = static_cast<char>(high * 16 + low);
        // A NUL would end the path early, a "/" split a name into folders.
        if (decoded == '\0' || decoded == '/') {
            return std::string();
        }
        path += decoded;
        // Steps over the two digits; the loop's own increment then moves past the last of them.
        i += 2;
    }
    return path;
}

// Needs a scheme followed at once by ":/", so a file named "part:2.stl" stays a path. Other
// schemes pass too; pathOfFileUri then refuses them.
bool looksLikeUri(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 >= text.size() ||
        text[colon + 1] != '/' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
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
        // High half first, in lowercase: 16 bytes become the 32 digits of the file name.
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
    // An empty root stays empty instead of becoming "/thumbnails"; a cache given an empty folder
    // looks up and makes nothing.
    return root.empty() ? root : root + "/thumbnails";
}

std::string thumbnailerProgramPath() {
    return platform::programFilePath("meshkeep-thumbnailer",
                                     "../libexec/meshkeep/meshkeep-thumbnailer");
}

// Callers must check found first: it is set last, and an early return may leave other fields
// filled.
ThumbnailSource thumbnailSourceOf(const std::string& modelPath) {
    ThumbnailSource source;
    std::error_code error;
    const std::string path = platform::absolutePath(modelPath);
    if (modelPath.empty() || !fs::is_regular_file(path, error)) {
        return source;
    }
    const auto size = fs::file_size(path, error);
    if (error) {
        return source;
    }
    source.modified = platform::fileModifiedSeconds(path);
    if (source.modified < 0) {
        return source;
    }
    source.path = path;
    source.uri = fileUriOfPath(source.path);
    source.size = static_cast<long long>(size);
    source.found = true;
    return source;
}

std::vector<PngText> thumbnailTexts(const ThumbnailSource& source,
                                    const std::vector<std::string>& missingCompanions) {
    std::vector<PngText> texts = {{kUriKey, source.uri},
                                  {kModifiedKey, std::to_string(source.modified)},
                                  {kSizeKey, std::to_string(source.size)},
                                  {kSoftwareKey, std::string(kOwnSoftware) + MESHKEEP_VERSION},
                                  {kLookKey, kCurrentLook}};
    std::vector<std::string> uris;
    for (const std::string& companion : missingCompanions) {
        // Made absolute because a later check may run in a process with another working folder.
        const std::string uri = fileUriOfPath(platform::absolutePath(companion));
        // Repeats are skipped, as several materials may name one file, and names past the limit
        // are dropped.
        if (uris.size() < kNamedCompanions &&
            std::find(uris.begin(), uris.end(), uri) == uris.end()) {
            uris.push_back(uri);
        }
    }
    if (!uris.empty()) {
        std::string list;
        for (const std::string& uri : uris) {
            list += (list.empty() ? "" : " ") + uri;
        }
        texts.push_back({kIncompleteKey, list});
    }
    return texts;
}

ThumbnailCache::ThumbnailCache(std::string folder, std::string thumbnailer)
    : folder_(std::move(folder)), thumbnailer_(std::move(thumbnailer)) {}

std::string ThumbnailCache::picturePath(const std::string& uri, ThumbnailSize size) const {
    return folder_ + (size == ThumbnailSize::Large ? "/large/" : "/normal/") +
           thumbnailFileName(uri);
}

// Does not check that the picture is current; lookup does that.
PngFile ThumbnailCache::readPicture(const std::string& uri, ThumbnailSize size) const {
    return readCacheFile(picturePath(uri, size), thumbnailPixels(size), true);
}

// The version in the folder name lets another version try a failed model afresh. The size is not
// part of the path, so one record stands for both sizes.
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
    // The picture is tried before the failure record, so a good picture wins over an older
    // failure.
    if (pictureIsCurrent(readCacheFile(picture, thumbnailPixels(size), false), source)) {
        result.state = ThumbnailState::Current;
        result.picture = picture;
        return result;
    }
    result.state =
        pictureIsCurrent(readCacheFile(failurePath(source.uri), kFailureRecordSide, false), source)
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
    // Only a real failure is recorded. When the thumbnailer could not be run the model stays
    // Missing, and the next call tries again.
    if (makePicture(source, size) == PictureRun::Failed) {
        recordFailure(source);
    }
    return lookupSource(source, size);
}

// Makes the folder as well, since neither newFileBeside nor the serving thumbnailer does. An empty
// result means there is nothing to draw into.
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

// Source and picture are paired by position, so both lists must be in the same order; entries
// without a partner are left out.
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

// For pictures the serving thumbnailer put in place itself. The cache file decides first, so a
// current picture counts even if a failure was reported; without that report, nothing is recorded.
bool ThumbnailCache::tookPicture(const ThumbnailSource& source, ThumbnailSize size,
                                 bool thumbnailerFailed) const {
    if (pictureIsCurrent(readCacheFile(picturePath(source.uri, size), thumbnailPixels(size), false),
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
    // The thumbnailer writes into the file it is given; the picture takes its place whole.
    const std::string drawn = newFileBeside(picture);
    if (drawn.empty()) {
        return PictureRun::NotRun;
    }
    const platform::ChildOutcome outcome = platform::runChildProcess(
        thumbnailer_, {"-s", std::to_string(thumbnailPixels(size)), source.path, drawn},
        kThumbnailerTimeLimit, kThumbnailerOutputLimit);
    std::error_code error;
    // A thumbnailer that is not there says nothing about the file.
    if (outcome.ending == platform::ChildEnding::NotStarted) {
        fs::remove(drawn, error);
        return PictureRun::NotRun;
    }
    // A clean exit is not enough: the result must also read back with this source's URI and time.
    // A model changed during the run therefore fails here, but its record carries the old time and
    // does not hold for the changed file.
    const bool made = outcome.ending == platform::ChildEnding::Exited && outcome.exitCode == 0 &&
                      pictureIsCurrent(readCacheFile(drawn, thumbnailPixels(size), false), source);
    if (made) {
        // The new file lies in the same folder, so the rename replaces the old picture in one step
        // and readers never see half of one.
        fs::rename(drawn, picture, error);
        if (!error) {
            return PictureRun::Made;
        }
    }
    fs::remove(drawn, error);
    // A picture that was drawn but could not be renamed says nothing against the model, so it is
    // not reported as a failure.
    return made ? PictureRun::NotRun : PictureRun::Failed;
}

void ThumbnailCache::recordFailure(const ThumbnailSource& source) const {
    const std::string record = failurePath(source.uri);
    if (!makePrivateFolders(fs::path(record).parent_path())) {
        return;
    }
    // The record is a one-pixel picture carrying the file's URI and time.
    RgbaImage pixel;
    // Must match kFailureRecordSide: a larger record would be refused when read and the failure
    // forgotten.
    pixel.width = 1;
    pixel.height = 1;
    // Four bytes for one RGBA pixel; writePngFile refuses an image whose bytes do not match its
    // sides.
    pixel.pixels.assign(4, 0);
    // The result is not needed: without a record the model stays Missing and is tried again.
    writePngFile(record, pixel, thumbnailTexts(source));
}
