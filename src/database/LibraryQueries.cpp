// The library's read queries: files, tags, a file's tags, files carrying tags.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"
#include "platform/Platform.h"

using database::Statement;
using database::writeFailure;
using platform::ConsoleStream;

namespace {

// A tag's files are read row by row up to this many; from there one scan of Files is quicker.
constexpr size_t kLookUpFilesOneByOneBelow = 4096;

// Gives one string per id, in the order given, so 42 becomes the two characters "42". Both tag
// look-ups below return their ids through it.
std::vector<WideString> asDecimalWide(const std::vector<std::int64_t>& ids) {
    std::vector<WideString> result;
    result.reserve(ids.size());
    for (std::int64_t id : ids) {
        result.push_back(utf8ToWide(std::to_string(id)));
    }
    return result;
}

}  // namespace

// Called once a step() loop has ended, since step() returns false both at the end of the rows and
// on an error; finished() tells the two apart. True means the read broke off, and the failure is
// then written and noted. Each caller decides whether to hand out the rows it already has or to
// drop them.
bool DatabaseCalls::noteUnfinishedRead(const Statement& read) {
    if (read.finished()) {
        return false;
    }
    // Rows cut short by a lock or a damaged page are not the whole answer.
    writeFailure("Error reading the library: ", db.errorMessage());
    noteFailure(read.lastResult(), db.errorMessage());
    return true;
}

// A tag whose TagName is NULL is passed over. When the read breaks off, the names read so far are
// still returned, so only the noted failure shows that the list is short.
std::vector<WideString> DatabaseCalls::getTags() {
    beginOperation();
    std::vector<WideString> tags;
    Statement select(db, "SELECT TagName FROM Tags");
    if (!preparedOrNoted(select, "Error preparing query for select: ")) {
        return tags;
    }
    while (select.step()) {
        if (!select.columnIsNull(0)) {
            tags.push_back(utf8ToWide(select.columnText(0)));
        }
    }
    noteUnfinishedRead(select);
    return tags;
}

// The same read as getTags, without the conversion to wide text; NULL names and a broken read are
// treated alike in both.
std::vector<std::string> DatabaseCalls::getTagNames() {
    beginOperation();
    std::vector<std::string> names;
    Statement select(db, "SELECT TagName FROM Tags");
    if (!preparedOrNoted(select, "Error preparing query for select: ")) {
        return names;
    }
    while (select.step()) {
        if (!select.columnIsNull(0)) {
            names.push_back(select.columnText(0));
        }
    }
    noteUnfinishedRead(select);
    return names;
}

// No ORDER BY is given, so callers can't rely on an order. A read that breaks off returns the
// files gathered up to then, with the failure noted.
FileList DatabaseCalls::getFiles() {
    beginOperation();
    FileList files;
    Statement select(db, "SELECT FileName, FileLocation, FileUID FROM Files");
    if (!preparedOrNoted(select, "Error preparing query for select: ")) {
        return files;
    }
    while (select.step()) {
        files.emplace_back(select.columnText(0), select.columnText(1), select.columnInt64(2));
    }
    noteUnfinishedRead(select);
    return files;
}

FileList DatabaseCalls::getFilesByTags(std::vector<std::string> selectedTagNames) {
    beginOperation();
    FileList files;
    // The files of every selected name, then their rows in FileUID order: what one query with
    // nested IN lists gives, without SQLite building and sorting temporary tables for a tag that
    // links to the whole library. The tables are prepared in the order that query named them,
    // so a missing one is reported the same way.
    Statement scan(db, "SELECT FileUID, FileName, FileLocation FROM Files");
    // This statement is stepped only when many files match, at the end of the method, but failing
    // to prepare it ends the call before any link is read.
    if (!preparedOrNoted(scan, "Error preparing query for TagUIDs: ")) {
        return files;
    }
    // As many names in one statement as it may carry: each statement reads every tag (names
    // have no index), and without the tag index (a library of an earlier program) every link.
    const std::vector<std::string> names = database::distinctValues(selectedTagNames);
    // Each name takes one parameter. If a statement could carry 1000, then 2500 names would be
    // read in three rounds of 1000, 1000 and 500.
    const size_t perStatement =
        database::recordsPerStatement(db, 1, std::numeric_limits<size_t>::max());
    std::vector<std::int64_t> fileIds;
    size_t start = 0;
    // The body runs once even when no name is selected: count is then 0, and the link query is
    // still prepared, so a missing table is reported in that case too.
    do {
        const size_t count = std::min(perStatement, names.size() - start);
        Statement linked(db, "SELECT FileUID FROM FileTagIntersection WHERE TagUID IN (" +
                                 database::tagsNamedIn(count) + ");");
        if (!preparedOrNoted(linked, "Error preparing query for TagUIDs: ")) {
            return files;
        }
        for (size_t i = 0; i < count; ++i) {
            if (linked.bind(static_cast<int>(i + 1), names[start + i]) != SQLITE_OK) {
                noteFailureLine("Failed to bind filter: ");
                return files;
            }
        }
        while (linked.step()) {
            if (!linked.columnIsNull(0)) {
                fileIds.push_back(linked.columnInt64(0));
            }
        }
        // Unlike the plain lists above, a broken read of the links returns no files, because the
        // ids gathered so far may lack whole tags.
        if (noteUnfinishedRead(linked)) {
            return files;
        }
        start += count;
    } while (start < names.size());
    // A file carrying two of the selected tags is gathered twice, and so may one whose tags fall
    // into different rounds. Since unique() drops only neighbouring repeats, the sort must come
    // first: 7, 3, 7 becomes 3, 7. The binary search further down needs the same order.
    std::sort(fileIds.begin(), fileIds.end());
    fileIds.erase(std::unique(fileIds.begin(), fileIds.end()), fileIds.end());

    // 4095 ids are still looked up one by one; 4096 go to the scan.
    if (fileIds.size() < kLookUpFilesOneByOneBelow) {
        Statement row(db, "SELECT FileName, FileLocation FROM Files WHERE FileUID = ?;");
        if (!preparedOrNoted(row, "Error preparing query for TagUIDs: ")) {
            return files;
        }
        for (const std::int64_t fileId : fileIds) {
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // reset has to come before each new id.
            row.reset();
            row.bind(1, fileId);
            if (row.step()) {
                // A link may name a FileUID that Files doesn't hold. The step then ends without a
                // row and without an error, and the id is passed over.
                files.emplace_back(row.columnText(0), row.columnText(1), fileId);
            } else if (noteUnfinishedRead(row)) {
                return files;
            }
        }
        return files;
    }
    files.reserve(fileIds.size());
    while (scan.step()) {
        // The scan passes every row of Files, and this keeps the ones whose id was gathered; it
        // relies on fileIds being sorted.
        if (std::binary_search(fileIds.begin(), fileIds.end(), scan.columnInt64(0))) {
            files.emplace_back(scan.columnText(1), scan.columnText(2), scan.columnInt64(0));
        }
    }
    noteUnfinishedRead(scan);
    return files;
}

// Goes in three steps, from the location to a FileUID, from there to the TagUIDs linked to it, and
// from those to the names. The ids are carried between the steps as text. An error in the first
// two steps returns an empty list.
std::vector<std::string> DatabaseCalls::getTagsForFile(std::string fileLocation) {
    beginOperation();
    std::vector<std::string> tags;
    // By location: many files of a library share a name.
    std::string fileUID;
    {
        Statement select(db, "SELECT FileUID FROM Files WHERE FileLocation = ?;");
        if (!preparedOrNoted(select, "Error preparing query for FileUIDs: ")) {
            return tags;
        }
        if (select.bind(1, fileLocation) != SQLITE_OK) {
            noteFailureLine("Error binding file: ");
            writeFailure("Problem file: ", fileLocation);
            return tags;
        }
        // Only the first row is taken, whereas getFileUID keeps the last one when several rows
        // share a location.
        if (select.step()) {
            fileUID = select.columnText(0);
        } else if (noteUnfinishedRead(select)) {
            return tags;
        } else {
            writeFailure("No FileUID found for file: ", fileLocation);
        }
    }
    std::vector<std::string> tagUIDs;
    {
        Statement select(db, "SELECT DISTINCT TagUID FROM FileTagIntersection WHERE FileUID = ?;");
        if (!preparedOrNoted(select, "Error preparing query for TagUIDs: ")) {
            return tags;
        }
        if (select.bind(1, fileUID) != SQLITE_OK) {
            noteFailureLine("Error binding fileUID: ");
            writeFailure("Problem fileUID: ", fileUID);
            return tags;
        }
        while (select.step()) {
            tagUIDs.push_back(select.columnText(0));
        }
        if (noteUnfinishedRead(select)) {
            return tags;
        }
    }
    // One placeholder stands for each TagUID, bound from 1 upwards in the loop below. The names
    // come in the order Tags is read, not in that of tagUIDs.
    Statement select(db, "SELECT TagName FROM Tags WHERE TagUID IN (" +
                             database::placeholders(tagUIDs.size(), ", ") + ");");
    if (!preparedOrNoted(select, "Error preparing query for TagNames: ")) {
        return tags;
    }
    for (size_t i = 0; i < tagUIDs.size(); ++i) {
        if (select.bind(static_cast<int>(i + 1), tagUIDs[i]) != SQLITE_OK) {
            noteFailureLine("Error binding tagUID: ");
            writeFailure("Problem tagUID: ", tagUIDs[i]);
            return tags;
        }
    }
    while (select.step()) {
        tags.push_back(select.columnText(0));
    }
    noteUnfinishedRead(select);
    return tags;
}

// Looks up the names held in the member tagNames, and prints both these names and the ids found to
// the console. A failed look-up gives an empty list.
std::vector<WideString> DatabaseCalls::getTagUIDs() {
    beginOperation();
    platform::writeWideLine(ConsoleStream::Output, "Contents of tagUIDs:", WideString());
    if (tagNames.empty()) {
        platform::writeWideLine(ConsoleStream::Output, "The vector is empty.", WideString());
    }
    for (size_t i = 0; i < tagNames.size(); ++i) {
        platform::writeWideLine(ConsoleStream::Output,
                                "[" + std::to_string(i) + "]: ", tagNames[i]);
    }
    std::vector<std::int64_t> ids;
    if (!database::lookUpTagIds(db, tagNames,
                                {"Error preparing tag query for select: ", "Failed to bind tag: "},
                                ids)) {
        noteFailure();
        return {};
    }
    std::vector<WideString> result = asDecimalWide(ids);
    for (const WideString& id : result) {
        platform::writeWideLine(ConsoleStream::Output, "TagUID rowvalue: ", id);
    }
    return result;
}

WideString DatabaseCalls::getFileUID(WideString filePath) {
    return getFileUID(wideToUtf8(filePath));
}

// An empty result stands for a location that isn't stored as well as for a failed query; only a
// failure is also noted.
WideString DatabaseCalls::getFileUID(const std::string& fileLocation) {
    beginOperation();
    const WideString query = u"SELECT FileUID FROM Files WHERE FileLocation = ?";
    WideString fileUID;
    {
        Statement select(db, wideToUtf8(query));
        if (!select.prepared()) {
            writeFailure("Error preparing query for select getFileUID: ", db.errorMessage());
            platform::writeWideLine(ConsoleStream::Output, "Query was: ", query);
            noteFailure();
            return fileUID;
        }
        if (select.bind(1, fileLocation) != SQLITE_OK) {
            noteFailureLine("Failed to bind file path: ");
            return fileUID;
        }
        // Of several rows with one location the last one wins.
        while (select.step()) {
            // A NULL is passed over so that it can't replace an id found in an earlier row.
            if (!select.columnIsNull(0)) {
                fileUID = utf8ToWide(select.columnText(0));
            }
        }
        if (noteUnfinishedRead(select)) {
            // The id found so far is dropped, since an unread row could have been the last one.
            return WideString();
        }
    }
    if (fileUID.empty()) {
        writeFailure("No file UID found for file: ", fileLocation);
    }
    return fileUID;
}

// The same look-up as getTagUIDs, but for the names passed in and without the console output.
std::vector<WideString> DatabaseCalls::getTagUIDsByNames(std::vector<std::string> names) {
    beginOperation();
    std::vector<std::int64_t> ids;
    if (!database::lookUpTagIds(
            db, names, {"Error preparing query for TagUIDs: ", "Failed to bind filter: "}, ids)) {
        noteFailure();
        return {};
    }
    return asDecimalWide(ids);
}
