// DatabaseCalls: the library connection, its queries, tag writes and import writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database/SqliteHandles.h"
#include "database/StagedFile.h"
#include "text/TextConversions.h"

// (file name, file location) pairs as stored in Files, in UTF-8.
using FileList = std::vector<std::pair<std::string, std::string>>;

// The longest tag name the tag dialog saves, in UTF-8 bytes.
constexpr std::size_t kLongestTagName = 255;

// The names a tag text holds: pieces between commas, without the spaces around them, empty
// pieces left out; repeats stay.
std::vector<WideString> enteredTagNames(const WideString& tagText);

// How the last operation on the library ended. A read that failed is no empty library, and a
// library that another program holds locked is worth trying again.
enum class LibraryOutcome { Done, Busy, Failed };

// Remembers, outside the libraries (a write inside would change what it remembers), which library
// files passed the damage check and the header's change counter they had then.
class CheckedLibraries {
public:
    virtual ~CheckedLibraries() = default;
    // Whether the file at `path` passed with this change counter and is still that file, unwritten.
    virtual bool passedUnchanged(const std::string& path, std::uint32_t changeCounter) = 0;
    virtual void rememberPassed(const std::string& path, std::uint32_t changeCounter) = 0;
};

// All SQL of the program: the library connection, its queries, tag writes and imports.
// Operations report failure as results and on the console; none throws.
class DatabaseCalls {
public:
    DatabaseCalls() = default;
    virtual ~DatabaseCalls() = default;
    DatabaseCalls(const DatabaseCalls&) = delete;
    DatabaseCalls& operator=(const DatabaseCalls&) = delete;

    // Opening: 0 on success. A failed open keeps the library that was open before.
    int openDatabase(const std::string& path);
    int openExistingDatabase(const std::string& path);
    static int tableExistsCallback(void* found, int columnCount, char** values, char** names);
    // Whether an existing database holds tables of its own and none of a library's, read
    // without writing to it; false also when it cannot be read (lastOutcome tells why).
    bool holdsOnlyForeignTables(const std::string& path);
    // Where openExistingDatabase remembers the libraries that passed its damage check; without
    // it every open runs the whole check.
    CheckedLibraries* checkedLibraries = nullptr;
    // How many whole damage checks the opens have run.
    std::size_t damageChecksRun() const { return damageChecksRun_; }

    // Library queries.
    std::vector<WideString> getTags();
    // Every TagName as its stored bytes, which need not be UTF-8 and may hold NUL bytes.
    std::vector<std::string> getTagNames();
    FileList getFiles();
    FileList getFilesByTags(std::vector<std::string> selectedTagNames);
    // By location (FileLocation): many files of a library share a name.
    std::vector<std::string> getTagsForFile(std::string fileLocation);
    std::vector<WideString> getTagUIDs();
    WideString getFileUID(WideString filePath);
    std::vector<WideString> getTagUIDsByNames(std::vector<std::string> names);

    // Tag writes. A save is all or nothing; a link that exists already is kept as it is, and a
    // file no longer in the library fails the whole save.
    int insertTags();
    int saveFileTags(WideString tagText, std::vector<WideString> selectedPaths);
    // Of the files handed to the last saveFileTags, how many were no longer in the library.
    std::size_t missingFilesOfLastSave = 0;

    // Import writes. importStagedFiles writes what the stageFiles before it kept (filePaths);
    // its writes commit together or not at all, and its outcome includes a failure of that
    // stageFiles.
    void stageFiles(std::vector<WideString> paths);
    int importStagedFiles();
    bool insertFiles();
    int insertFileTagIntersections();

    // Told how far the writes of an import have come, in steps: a file inserted and a file
    // linked are one step each. Empty when nobody watches.
    std::function<void(std::size_t done, std::size_t total)> writeProgress;
    // Asked before and between the batches of an import's writes; once it answers true the
    // writes stop and the whole import is rolled back, with no failure line. Empty: never stops.
    std::function<bool()> stopRequested;

    // Set by every open, query, tag write and import, for the window to tell the user.
    LibraryOutcome lastOutcome() const { return outcome_; }
    // SQLite's message for the first failure of the last operation.
    const std::string& lastFailure() const { return failure_; }

    // A (FileUID, TagUID) pair of FileTagIntersection.
    using Link = std::pair<std::int64_t, std::int64_t>;

    database::Connection db;
    std::vector<WideString> filePaths;
    std::vector<std::pair<WideString, WideString>> fileRecords;
    std::vector<WideString> tagNames;

private:
    void beginOperation();
    // The first failure of an operation is the one the user hears of.
    void noteFailure(int resultCode, const std::string& message);
    void noteFailure();
    // Notes and reports a read that ended in an error instead of its last row; true then.
    bool noteUnfinishedRead(const database::Statement& read);

    // Success lines of an import wait for its commit: a rolled-back import claims nothing.
    void writeSuccessLine(const char* line);
    void releaseSuccessLines(bool committed);

    // Reports progress, then tells whether the writes may go on.
    bool reportWriteProgress(std::size_t done, std::size_t filesInImport);
    // Whether the import was asked to stop; stays true once it was.
    bool importStopped();

    // What a write returns to its public operation, and whether it failed, which it may have
    // done also when `result` is 0.
    struct WriteResult {
        int result;
        bool failed;
    };
    // The work of insertFiles (true when it failed), insertTags and insertFileTagIntersections.
    // writeFiles sets `firstFileUID` (when given) to the FileUID of the first file when the
    // files got the FileUIDs that follow it in order, else to 0; writeLinks then takes the
    // FileUIDs of its files from there instead of looking each one up.
    bool writeFiles(const std::vector<database::StagedFile>& files,
                    std::int64_t* firstFileUID = nullptr);
    WriteResult writeTags(std::vector<std::string> names);
    WriteResult writeLinks(const std::vector<database::StagedFile>& files,
                           std::int64_t firstFileUID = 0);
    // The new links of writeLinks, `files` being the number of files of the import.
    WriteResult insertLinks(const std::vector<Link>& links, std::size_t files);

    // What the last stageFiles kept, for importStagedFiles to write.
    std::vector<database::StagedFile> staged_;

    bool importStopped_ = false;
    std::size_t damageChecksRun_ = 0;
    LibraryOutcome outcome_ = LibraryOutcome::Done;
    std::string failure_;
    bool stagingFailed_ = false;
    bool holdSuccessLines_ = false;
    std::vector<const char*> heldSuccessLines_;
};

// The one instance every subsystem uses; created before main and deleted at exit.
extern DatabaseCalls* databaseCalls;
