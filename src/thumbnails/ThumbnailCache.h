// The desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails): where a model's picture is,
// whether it is current, and making one with the thumbnailer program.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "thumbnails/PngFiles.h"

// The two sizes file managers share: normal/ holds 128-pixel pictures, large/ 256-pixel ones.
enum class ThumbnailSize { Normal, Large };

int thumbnailPixels(ThumbnailSize size);

// How long one run of the thumbnailer may take before it is ended.
constexpr std::chrono::milliseconds kThumbnailerTimeLimit{45000};

// The file:// URI of an absolute path, each byte outside the letters, digits and
// "!$&'()*+,-./:=@_~" written as %XX (upper-case hex), as the desktop's programs write it.
std::string fileUriOfPath(const std::string& absolutePath);

// The path a local file URI names ("file:///path", "file://localhost/path" or "file:/path"),
// its %XX decoded; empty for any other URI, a broken escape, or an escape of NUL or "/" (which
// would name another file than the one the URI seems to).
std::string pathOfFileUri(const std::string& uri);

// Whether `text` starts with a URI scheme and ":/" rather than being a path.
bool looksLikeUri(const std::string& text);

// The MD5 digest of `bytes` in lower-case hex.
std::string md5Hex(const std::string& bytes);

// The name a picture of the file at `uri` has in the cache: the MD5 of the URI, then ".png".
std::string thumbnailFileName(const std::string& uri);

// $XDG_CACHE_HOME/thumbnails (default ~/.cache/thumbnails); empty when no home is known.
std::string thumbnailCacheFolder();

// The thumbnailer program, beside the running program or where it is installed.
std::string thumbnailerProgramPath();

// A model file as the cache knows it: its absolute path (symlinks kept) and URI, its time and
// size.
struct ThumbnailSource {
    bool found = false;
    std::string path;
    std::string uri;
    long long modified = 0;
    long long size = 0;
};

// `modelPath` as the cache knows it (made absolute with its symlinks kept, as file managers name
// files); `found` false when it is no readable regular file.
ThumbnailSource thumbnailSourceOf(const std::string& modelPath);

// The text chunks a picture of `source` carries: Thumb::URI, Thumb::MTime, Thumb::Size, Software,
// and, for a picture drawn without some of the files the model uses (a material library, a
// texture) because they were not there, X-Meshkeep-Incomplete naming them.
std::vector<PngText> thumbnailTexts(const ThumbnailSource& source,
                                    const std::vector<std::string>& missingCompanions = {});

// Thumb::MTime as a number of whole seconds: other programs write fractions ("1700000000.123").
// Nothing when it is no such number.
std::optional<long long> thumbnailSeconds(const std::string& text);

// Whether a cached picture is one of `source` as it is now: its URI and whole seconds match,
// and none of the files it was drawn without is there now (a picture made where they could not
// be seen, as in a sandbox that shows only the model, is made again). GNOME's factory draws in
// such a sandbox and keeps none of our texts: its pictures of OBJ files are made again. A picture
// Meshkeep drew before its pictures showed the window's start view (without X-Meshkeep-Look) is
// made again too.
bool pictureIsCurrent(const PngFile& picture, const ThumbnailSource& source);

enum class ThumbnailState {
    Current,      // `picture` is a picture of the file as it is now
    Failed,       // the thumbnailer failed on the file as it is now; it is not tried again
    Missing,      // no current picture: one may be asked for
    Unavailable,  // the file cannot be read, or there is no cache folder
};

struct ThumbnailLookup {
    ThumbnailState state = ThumbnailState::Unavailable;
    std::string picture;
};

// One cache folder and the program that fills it.
class ThumbnailCache {
public:
    explicit ThumbnailCache(std::string folder = thumbnailCacheFolder(),
                            std::string thumbnailer = thumbnailerProgramPath());

    // Where the file stands in the cache, without making anything. A picture counts whoever
    // made it, as long as its Thumb::URI and Thumb::MTime are those of the file now.
    ThumbnailLookup lookup(const std::string& modelPath, ThumbnailSize size) const;
    // The same, after making a picture when there is no current one and the thumbnailer has not
    // failed on the file as it is now; a failure is recorded. Waits for the thumbnailer.
    ThumbnailLookup ensure(const std::string& modelPath, ThumbnailSize size) const;

    // Where a picture of the file at `uri` is kept, and where a failure on it is recorded.
    std::string picturePath(const std::string& uri, ThumbnailSize size) const;
    std::string failurePath(const std::string& uri) const;
    // The picture of the file at `uri`, its pixels decoded; one larger than `size` or damaged
    // is not read (and told on standard error).
    PngFile readPicture(const std::string& uri, ThumbnailSize size) const;

    // lookup() of a file whose canonical form is known already.
    ThumbnailLookup lookupSource(const ThumbnailSource& source, ThumbnailSize size) const;

    // For a run of the thumbnailer elsewhere (as in the window's background work): the picture
    // path the run is to write, its folder made; empty when there is nowhere to write.
    std::string pictureToMake(const ThumbnailSource& source, ThumbnailSize size) const;
    // The arguments of a thumbnailer that stays running and draws pictures of `size` as they
    // are asked for on its standard input, one result line each ("ok" or "failed: REASON").
    static std::vector<std::string> servingArguments(ThumbnailSize size);
    // What asks such a thumbnailer for pictures of `sources` written to `pictures`: each input
    // path and its picture path, every one followed by a NUL byte.
    static std::string servingRequest(const std::vector<ThumbnailSource>& sources,
                                      const std::vector<std::string>& pictures);
    const std::string& thumbnailer() const { return thumbnailer_; }
    // After such a run on `source`: true when it left a current picture. When it did not and
    // the thumbnailer failed on the file (rather than never reaching it), that is recorded.
    bool tookPicture(const ThumbnailSource& source, ThumbnailSize size,
                     bool thumbnailerFailed) const;

private:
    enum class PictureRun { Made, Failed, NotRun };
    PictureRun makePicture(const ThumbnailSource& source, ThumbnailSize size) const;
    void recordFailure(const ThumbnailSource& source) const;

    std::string folder_;
    std::string thumbnailer_;
};
