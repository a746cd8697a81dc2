// The recursive walk of a folder tree that collects every regular file.
#include "import/FileIterator.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

#include "platform/FolderReading.h"
#include "platform/Platform.h"

// Walks a folder tree depth first, appends the path of each regular file it collects to a packed
// list and counts it in an atomic the caller supplies. Each public call ends in a Walk object,
// which borrows the caller's list, counter and callbacks and the iterator's list of skipped paths.
// Its run checks the root, walkFolder reads one folder, and visit decides for each entry whether
// to descend, collect, skip or ignore it. Descending calls walkFolder again, so the call stack
// holds the folders still open.
std::atomic<int> filesProcessed{0};

namespace {

namespace fs = std::filesystem;

// How often the walk reports its running count to the progress function.
constexpr int kProgressInterval = 500;

std::string describe(const fs::filesystem_error& error) {
    return error.what();
}

std::string describe(const std::string& operation, const std::error_code& error,
                     const std::string& path) {
    // The exception is built for its text and not thrown, so failures reported as error codes read
    // like those the library throws.
    return fs::filesystem_error(operation, fs::path(path), error).what();
}

// Holds references only, the two callbacks included, so all that is passed in must outlive the
// object. It serves a single run, since stopped_ is not reset.
class Walk {
public:
    Walk(std::atomic<int>& counter, PackedPaths& foundFiles, const WalkProgress& progress,
         const WalkStop& stopRequested, std::vector<SkippedPath>& skipped)
        : counter_(counter),
          foundFiles_(foundFiles),
          skipped_(skipped),
          progress_(progress),
          stopRequested_(stopRequested) {}

    void run(const WideString& root) {
        // The prefix becomes part of the path that every later path is built on, so collected and
        // skipped paths carry it too.
        const std::string rootPath = wideToUtf8(platform::longPathPrefix() + root);
        std::error_code error;
        const fs::file_status rootStatus = fs::status(rootPath, error);
        if (!fs::exists(rootStatus)) {
            // A root that simply does not exist ends the walk without a record; one whose status
            // could not be learnt is recorded as skipped.
            if (error && rootStatus.type() != fs::file_type::not_found) {
                skip(rootPath, "it could not be read: " + error.message());
                std::cerr << describe("status", error, rootPath) << std::endl;
            }
            return;
        }
        if (!fs::is_directory(rootStatus)) {
            return;
        }
        walkFolder(rootPath, true);
    }

private:
    // Depth first: a folder's contents follow its own entry. Each folder is read once.
    void walkFolder(const std::string& folder, bool isRoot) {
        platform::FolderReader entries(folder);
        if (entries.openError() != 0) {
            const std::error_code error(entries.openError(), std::generic_category());
            const std::string description =
                describe("directory_iterator::directory_iterator", error, folder);
            const std::string reason = "this folder could not be read: " + error.message();
            if (isRoot) {
                skip(folder, reason);
                std::cerr << description << std::endl;
            } else {
                reportEntryError(folder, reason, description);
            }
            return;
        }
        // A root such as "/" ends in a separator already, and adding another would give paths like
        // "//part.stl".
        const bool endsInSeparator =
            !folder.empty() && folder.back() == fs::path::preferred_separator;
        std::string name;
        platform::EntryKind kind;
        // The entry's path is the folder's with each name put after it in turn.
        std::string path = folder;
        if (!endsInSeparator) {
            path += fs::path::preferred_separator;
        }
        // One string is reused for all the entries of a folder. With "/models/" nameStart is 8, so
        // after "/models/a.stl" the resize cuts back to "/models/" before the next name goes on. A
        // nested walkFolder makes its own copy and leaves this one alone.
        const size_t nameStart = path.size();
        while (entries.next(name, kind)) {
            if (stopped()) {
                return;
            }
            path.resize(nameStart);
            path += name;
            visit(path, name, kind);
        }
        // The loop ends the same way at the end of the folder and at a read error, so the reader
        // has to be asked which it was. Entries visited before the error stay collected.
        if (entries.readError() != 0) {
            const std::error_code error(entries.readError(), std::generic_category());
            reportEntryError(folder, "this folder could not be read to its end: " + error.message(),
                             describe("directory_iterator::operator++", error, folder));
        }
    }

    void visit(const std::string& path, const std::string& name, platform::EntryKind kind) {
        // Whatever a nested walkFolder throws is caught here too, at the entry of that subfolder,
        // so the loop over the parent folder goes on with its next entry.
        try {
            // Testing the name alone is enough, as the names of the folders above it passed the
            // same test on the way down.
            if (!isValidUtf8(name)) {
                skip(path, "its name is not valid UTF-8");
                std::cerr << "Skipping a path that is not valid UTF-8: " << path << std::endl;
                return;
            }
            std::error_code error;
            bool isLink = false;
            const fs::file_type type = followedType(path, kind, isLink, error);
            // A link whose target is gone comes back as not_found. It is not reported, matches
            // neither type below and is dropped without a record.
            if (error && type != fs::file_type::not_found) {
                reportEntryError(path, "what it is could not be learnt: " + error.message(),
                                 describe("status", error, path));
                return;
            }
            if (type == fs::file_type::directory) {
                // Not entering linked folders keeps a link to a parent folder from sending the
                // walk round in circles. A link to a regular file is still collected, under the
                // link's own path.
                if (!isLink) {
                    walkFolder(path, false);
                }
                return;
            }
            if (type == fs::file_type::regular) {
                collect(path);
            }
        } catch (const fs::filesystem_error& failure) {
            reportEntryError(path, "it could not be read: " + failure.code().message(),
                             describe(failure));
        } catch (const std::exception& failure) {
            skip(path, std::string("it could not be read: ") + failure.what());
            std::cerr << "Standard exception: " << failure.what() << std::endl;
        } catch (...) {
            skip(path, "it could not be read");
            std::cerr << "Unknown exception occurred." << std::endl;
        }
    }

    // The kind the directory read gave (d_type) needs no system call; a symbolic link is
    // followed, and an entry of unknown kind is asked about, as a stat of its path. A link, or
    // an entry whose own kind cannot be read, is never entered.
    static fs::file_type followedType(const std::string& path, platform::EntryKind kind,
                                      bool& isLink, std::error_code& error) {
        switch (kind) {
            case platform::EntryKind::Folder:
                return fs::file_type::directory;
            case platform::EntryKind::RegularFile:
                return fs::file_type::regular;
            case platform::EntryKind::Other:
                return fs::file_type::unknown;
            case platform::EntryKind::SymbolicLink:
            case platform::EntryKind::Unknown:
                break;
        }
        // The entry is asked about without following it first, since a plain status would hide
        // that it is a link. linkError goes no further: the status call at the end gives the type,
        // or the error that visit reports.
        if (kind == platform::EntryKind::Unknown) {
            std::error_code linkError;
            const fs::file_status own = fs::symlink_status(path, linkError);
            isLink = linkError || fs::is_symlink(own);
            if (!isLink) {
                return own.type();
            }
        }
        isLink = true;
        return fs::status(path, error).type();
    }

    void collect(const std::string& path) {
        foundFiles_.push_back(path);
        // The counter is not reset by the walk, so a caller that walks several roots with one
        // counter gets a running total, reported at 500, 1000 and so on across them.
        const int count = ++counter_;
        if (count % kProgressInterval == 0) {
            std::cout << "Processed " << count << " so far" << std::endl;
            if (progress_) {
                progress_(count);
            }
        }
    }

    // The first true is kept and the callback is not asked again. Each folder still open on the
    // call stack then returns at its next entry, which unwinds the whole walk.
    bool stopped() {
        if (!stopped_ && stopRequested_) {
            stopped_ = stopRequested_();
        }
        return stopped_;
    }

    void skip(const std::string& path, std::string reason) {
        skipped_.push_back(SkippedPath{path, std::move(reason)});
    }

    void reportEntryError(const std::string& path, std::string reason,
                          const std::string& description) {
        skip(path, std::move(reason));
        std::cerr << "Error accessing entry: " << description << std::endl;
    }

    std::atomic<int>& counter_;
    PackedPaths& foundFiles_;
    std::vector<SkippedPath>& skipped_;
    const WalkProgress& progress_;
    const WalkStop& stopRequested_;
    bool stopped_ = false;
};

}  // namespace

void FileIterator::iterateDirectory(WideString root, std::atomic<int>& counter,
                                    std::vector<WideString>& foundFiles,
                                    const WalkProgress& progress, const WalkStop& stopRequested) {
    // The paths are gathered in UTF-8 and converted after the walk, so foundFiles does not grow
    // while the walk runs, though the counter does.
    PackedPaths found;
    iterateDirectory(std::move(root), counter, found, progress, stopRequested);
    foundFiles.reserve(foundFiles.size() + found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        foundFiles.push_back(utf8ToWide(std::string(found[i])));
    }
}

void FileIterator::iterateDirectory(WideString root, std::atomic<int>& counter,
                                    PackedPaths& foundFiles, const WalkProgress& progress,
                                    const WalkStop& stopRequested) {
    // The list describes the last walk only, so a caller that reuses one iterator for several
    // roots must read it between walks.
    skippedPaths_.clear();
    try {
        Walk(counter, foundFiles, progress, stopRequested, skippedPaths_).run(root);
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
    } catch (...) {
        std::cerr << "Unknown exception occurred." << std::endl;
    }
}
