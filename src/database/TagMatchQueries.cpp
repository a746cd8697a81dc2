// The files that selected and excluded tags let through, and the tags every file carries.
#include <algorithm>
#include <string>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"

using database::Statement;
using database::writeFailure;

namespace {

// Names compared as their bytes: another program may have stored a name as a blob.
std::string tagsNamedIn(std::size_t count) {
    return "SELECT TagUID FROM Tags WHERE CAST(TagName AS BLOB) IN (" +
           database::groups(count, "CAST(? AS BLOB)", ", ") + ")";
}

// The FileUIDs carrying any of `count` names, or (`all`) every one of them.
std::string filesCarrying(std::size_t count, bool all) {
    if (!all) {
        return "SELECT FileUID FROM FileTagIntersection WHERE FileUID IS NOT NULL AND TagUID IN (" +
               tagsNamedIn(count) + ")";
    }
    return "SELECT Link.FileUID FROM FileTagIntersection AS Link JOIN Tags AS Tag ON Tag.TagUID "
           "= Link.TagUID WHERE Link.FileUID IS NOT NULL AND CAST(Tag.TagName AS BLOB) IN (" +
           database::groups(count, "CAST(? AS BLOB)", ", ") +
           ") GROUP BY Link.FileUID HAVING COUNT(DISTINCT CAST(Tag.TagName AS BLOB)) = ?";
}

std::vector<std::string> withoutRepeats(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

FileList DatabaseCalls::getFilesMatchingTags(std::vector<std::string> included, TagMatch match,
                                             std::vector<std::string> excluded) {
    if (match == TagMatch::Any && excluded.empty() && !included.empty()) {
        return getFilesByTags(std::move(included));
    }
    beginOperation();
    FileList files;
    included = withoutRepeats(std::move(included));
    excluded = withoutRepeats(std::move(excluded));
    std::string sql = "SELECT FileName, FileLocation, FileUID FROM Files WHERE 1";
    if (!included.empty()) {
        sql += " AND FileUID IN (" + filesCarrying(included.size(), match == TagMatch::All) + ")";
    }
    // NOT IN over a NULL would let no file through; filesCarrying leaves NULLs out.
    if (!excluded.empty()) {
        sql += " AND FileUID NOT IN (" + filesCarrying(excluded.size(), false) + ")";
    }
    sql += " ORDER BY FileUID;";
    Statement select(db, sql);
    if (!select.prepared()) {
        writeFailure("Error preparing query for FileName and FileLocation: ", db.errorMessage());
        noteFailure();
        return files;
    }
    int index = 1;
    bool bound = true;
    for (const std::string& name : included) {
        bound = bound && select.bind(index++, name) == SQLITE_OK;
    }
    if (!included.empty() && match == TagMatch::All) {
        bound =
            bound && select.bind(index++, static_cast<std::int64_t>(included.size())) == SQLITE_OK;
    }
    for (const std::string& name : excluded) {
        bound = bound && select.bind(index++, name) == SQLITE_OK;
    }
    if (!bound) {
        writeFailure("Failed to bind filter: ", db.errorMessage());
        noteFailure();
        return files;
    }
    while (select.step()) {
        files.emplace_back(select.columnText(0), select.columnText(1), select.columnInt64(2));
    }
    noteUnfinishedRead(select);
    return files;
}

std::vector<std::string> DatabaseCalls::getTagNamesOnEveryFile() {
    beginOperation();
    std::vector<std::string> names;
    // A tag on every file is on the first one, and has at least as many links as there are
    // files: only the first file's tags that have are counted against the files. A file has a
    // tag once (the links' primary key), so the links that reach a file are counted as they are.
    Statement select(
        db,
        "SELECT TagName FROM Tags WHERE TagUID IN (SELECT Link.TagUID FROM FileTagIntersection "
        "AS Link JOIN Files ON Files.FileUID = Link.FileUID WHERE Link.TagUID IN (SELECT "
        "First.TagUID FROM FileTagIntersection AS First WHERE First.FileUID = (SELECT "
        "MIN(FileUID) FROM Files) AND (SELECT COUNT(*) FROM FileTagIntersection AS Counted WHERE "
        "Counted.TagUID = First.TagUID) >= (SELECT COUNT(*) FROM Files)) GROUP BY Link.TagUID "
        "HAVING COUNT(*) = (SELECT COUNT(*) FROM Files));");
    if (!select.prepared()) {
        writeFailure("Error preparing query for select: ", db.errorMessage());
        noteFailure();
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
