// DatabaseCalls: the library connection, its queries, tag writes and import writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/FileEntry.h"
#include "database/LibraryFollowing.h"
#include "database/ModelFacts.h"
#include "database/SqliteHandles.h"
#include "database/StagedFile.h"
#include "database/TagEditing.h"
#include "database/TagMatch.h"
#include "text/PackedPaths.h"
#include "text/TextConversions.h"

// What the library knows of a measured model: its box in millimetres, and its triangles and
// volume (mm³) where they were stored.
struct FileFacts {
    double sizeX = 0;
    double sizeY = 0;
    double sizeZ = 0;
    std::optional<std::int64_t> triangles;
    std::optional<double> volume;
};

// The facts of every measured file of the library, in FileUID order.
struct FactsByFileUID {
    std::vector<std::int64_t> fileUids;
    std::vector<FileFacts> facts;
    // The facts of the file with `fileUid`; null when it has none.
    const FileFacts* find(std::int64_t fileUid) const;
    std::size_t size() const { return fileUids.size(); }
    bool empty() const { return fileUids.empty(); }
};

// Whether what was read of the library may have changed since: another connection, a write
// through this one, or a commit through another program's connection.
struct LibraryVersion {
    std::uint64_t connection = 0;
    std::int64_t ownChanges = 0;
    std::int64_t otherCommits = 0;
};
bool operator==(const LibraryVersion& left, const LibraryVersion& right);
bool operator!=(const LibraryVersion& left, const LibraryVersion& right);

// The files that share their fingerprint with another file, each group's files together.
struct DuplicateFiles {
    FileList files;
    std::size_t groups = 0;
    // Where in `files` each group begins, in order.
    std::vector<std::size_t> groupStarts;
};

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
    // How long the operations wait for another program's lock on the library before they fail
    // as busy: kLockWait unless set, for the open library and the ones opened after.
    std::chrono::milliseconds lockWait() const { return lockWait_; }
    void setLockWait(std::chrono::milliseconds lockWait);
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
    // The files that carry any (or all) of the names `included`, every file when it is empty,
    // less the files that carry any of `excluded`; in FileUID order. Any with nothing excluded
    // is getFilesByTags.
    FileList getFilesMatchingTags(std::vector<std::string> included, TagMatch match,
                                  std::vector<std::string> excluded);
    // The names of the tags that every file of the library carries; none in an empty library.
    std::vector<std::string> getTagNamesOnEveryFile();
    // By location (FileLocation): many files of a library share a name.
    std::vector<std::string> getTagsForFile(std::string fileLocation);
    std::vector<WideString> getTagUIDs();
    WideString getFileUID(WideString filePath);
    // The same look-up of a location by its stored bytes, which need not be valid UTF-8.
    WideString getFileUID(const std::string& fileLocation);
    std::vector<WideString> getTagUIDsByNames(std::vector<std::string> names);
    // The facts of the measured files; none in a library without the facts table.
    FactsByFileUID getFileFacts();
    // The version of the library's contents as this connection sees them; none when no library
    // is open or that cannot be read, so that nothing read before is taken as current. Leaves
    // lastOutcome() as it was.
    std::optional<LibraryVersion> libraryVersion();
    // The facts of getFileFacts, read again only when the library may have changed since they
    // were last read; null, with lastOutcome() saying why, when they cannot be read.
    const FactsByFileUID* currentFileFacts();
    // The facts currentFileFacts read last, without asking the library; none before.
    const FactsByFileUID& lastFileFacts() const { return currentFacts_; }
    // Groups in the order of their first file, files of a group in library order.
    DuplicateFiles getDuplicateFiles();

    // Tag writes. A save is all or nothing; a link that exists already is kept as it is, and a
    // file no longer in the library fails the whole save.
    int insertTags();
    int saveFileTags(WideString tagText, std::vector<WideString> selectedPaths);
    // The same save for files named by their stored locations, looked up by those bytes: a
    // location that is not valid UTF-8 would name another file after a trip through UTF-16.
    int saveFileTagsOfLocations(WideString tagText, const std::vector<std::string>& fileLocations);
    // Of the files handed to the last saveFileTags, how many were no longer in the library.
    std::size_t missingFilesOfLastSave = 0;

    // Tag editing. A hand-made tag of a file is one that names none of the folders on its path
    // (nor what an alias makes of one); the others are its folder tags. Each change is all or
    // nothing, 0 when done, and can be undone until the next change.
    // The hand-made tags of the files at `fileLocations`, each once, sorted by name.
    std::vector<std::string> handMadeTagsOf(const std::vector<std::string>& fileLocations);
    // Takes the tags `chosenNames` off the files where they are hand-made, never a folder tag; a
    // tag left on no file goes too. A file no longer in the library fails the whole change.
    int removeHandMadeTags(const std::vector<std::string>& chosenNames,
                           const std::vector<std::string>& fileLocations);
    // How many files carry the tag `tagName`.
    std::size_t filesCarryingTag(const std::string& tagName);
    // Whether a tag named `tagName` exists.
    bool tagExists(const std::string& tagName);
    // Gives the tag `from` the name `to`; when `to` exists already the two merge: every link
    // moves to it, once per file, and `from` goes. A folder tag is remembered in TagAliases, so
    // that later imports link its folder's files to `to`.
    int renameTag(const std::string& from, const std::string& to);
    // Takes the tag `tagName` off every file and out of the library.
    int deleteTag(const std::string& tagName);
    // Whether the last tag change (a removal, rename, delete or save) can still be undone.
    bool canUndoTagChange() const;
    // Writes back what the last tag change wrote, in one transaction; fails, leaving the library
    // as it is, when the library has changed since in a way that would not come back exactly.
    int undoTagChange();
    // After other writes (an import) the last tag change is no longer undone.
    void forgetTagChange() { lastTagChange_.reset(); }

    // Import writes. importStagedFiles writes what the stageFiles before it kept (in UTF-16 also
    // in filePaths); its writes commit together or not at all, and its outcome includes a
    // failure of that stageFiles.
    void stageFiles(std::vector<WideString> paths);
    // The same staging of the walk's paths in UTF-8, as the import run hands them over. The
    // staged files are kept in UTF-8 only, without a UTF-16 copy: filePaths stays empty.
    void stageFiles(PackedPaths paths);
    // `alsoWrite`, when given, runs inside the import's transaction after its links: false
    // from it rolls the whole import back.
    int importStagedFiles(const std::function<bool()>& alsoWrite = {});
    bool insertFiles();
    int insertFileTagIntersections();

    // What the last import stored (files and named tags new to the library, counted once
    // committed) and how many of its model files the library held already.
    struct ImportCounts {
        std::size_t addedFiles = 0;
        std::size_t newTags = 0;
        std::size_t knownFiles = 0;
    };
    ImportCounts lastImportCounts;

    // Told how far the writes of an import have come, in steps: a file inserted and a file
    // linked are one step each. Empty when nobody watches.
    std::function<void(std::size_t done, std::size_t total)> writeProgress;
    // Asked before and between the batches of an import's writes; once it answers true the
    // writes stop and the whole import is rolled back, with no failure line. Empty: never stops.
    std::function<bool()> stopRequested;

    // Following the disk. The top folders imported, in their text order; none in a library
    // without the table (one that cannot be written).
    std::vector<std::string> getImportRoots();
    // Remembers `folder` as imported now; false when it could not be written. A library without
    // the table (one that cannot be written) remembers nothing, and that is no failure.
    bool recordImportRoot(const std::string& folder);
    // Every file with its location and missing mark, in FileUID order.
    std::vector<StoredFile> getStoredFiles();
    // Reads the measured size and fingerprint of each of `files`; false when they could not be
    // read (noted). A library without facts leaves them unknown.
    bool readMeasuredContent(std::vector<StoredFile>& files);
    // The files marked missing, in FileUID order.
    FileList getMissingFiles();
    std::vector<std::int64_t> getMissingFileUids();
    // The moves, missing marks and marks taken off of a rescan, within the transaction open on
    // the connection: a moved file's folder tags are those of its new location, its other tags
    // and its facts stay. False when a write failed (noted).
    bool writeRescanChanges(const RescanChanges& changes);
    // Takes the files out of the library: their rows, links, facts and missing marks, all or
    // none; the files on disk are not touched. Returns how many rows went, or nothing on a
    // failure (noted).
    std::optional<std::size_t> removeFilesFromLibrary(const std::vector<std::int64_t>& fileUids);

    // Model facts. A library that cannot be written keeps none: it reads and writes no facts.
    // They run between the other operations, from the event loop, so they have an outcome of
    // their own and leave lastOutcome() to the operation the window is telling about.
    bool factsKept() const { return factsKept_; }
    LibraryOutcome lastFactsOutcome() const { return factsOutcome_; }
    const std::string& lastFactsFailure() const { return factsFailure_; }
    // Writes the rows in transactions of at most kFactsPerBatch rows, replacing a file's row;
    // returns how many were written, from the first on (a failed batch and those after it not).
    std::size_t writeModelFacts(const std::vector<ModelFactsRow>& rows);
    // Every file of the library, in FileUID order, with the size and time of its facts.
    std::vector<FileFactsState> filesWithFactsState();
    // The same for at most `limit` files whose FileUID follows `afterFileUid`, so that a large
    // library is read a page at a time; an empty page is the end.
    std::vector<FileFactsState> filesWithFactsState(std::int64_t afterFileUid, std::size_t limit);
    std::optional<ModelFactsRow> factsForLocation(const std::string& location);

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
    std::chrono::milliseconds lockWait_ = database::kLockWait;

    void beginOperation();
    // The first failure of an operation is the one the user hears of.
    void noteFailure(int resultCode, const std::string& message);
    void noteFailure();
    // Writes `failureLine` with SQLite's message, then notes the failure.
    void noteFailureLine(const char* failureLine);
    // Notes and reports a read that ended in an error instead of its last row; true then.
    bool noteUnfinishedRead(const database::Statement& read);
    // Whether `statement` was prepared; if not, writes `failureLine` with SQLite's message and
    // notes the failure, so that the caller only returns its empty answer.
    bool preparedOrNoted(const database::Statement& statement, const char* failureLine);
    // Whether the library has its facts table; false also when that cannot be read (noted).
    bool hasFactsTable();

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

    // Runs `change` in a transaction of its own, all or nothing; on success what it recorded
    // becomes the change an undo writes back.
    template <typename Change>
    int runTagChange(Change change);
    // The aliases the writes of the running import link folder tags through.
    database::TagAliases importAliases_;
    // Reads them, and gives the folder names of `names` from `firstFolderName` on the names
    // they are linked under, each once.
    void applyFolderAliases(std::vector<std::string>& names, size_t firstFolderName);
    // What the last tag change wrote; none when there is nothing to undo.
    std::optional<TagChangeRecord> lastTagChange_;

    // The work of both stageFiles: whether each of `paths` was staged.
    std::vector<bool> stagePaths(PackedPaths paths);

    // The locations the last stageFiles kept, for importStagedFiles to write.
    PackedPaths staged_;

    // The named tags the last writeTags added to Tags.
    std::size_t tagsAddedByLastWrite_ = 0;
    bool importStopped_ = false;
    bool factsKept_ = false;
    LibraryOutcome factsOutcome_ = LibraryOutcome::Done;
    std::string factsFailure_;
    std::size_t damageChecksRun_ = 0;
    LibraryOutcome outcome_ = LibraryOutcome::Done;
    std::string failure_;
    bool stagingFailed_ = false;
    bool holdSuccessLines_ = false;
    std::vector<const char*> heldSuccessLines_;
    // What currentFileFacts read last, and the library's version then.
    std::optional<LibraryVersion> factsVersion_;
    FactsByFileUID currentFacts_;
};

// The one instance every subsystem uses; created before main and deleted at exit.
extern DatabaseCalls* databaseCalls;
