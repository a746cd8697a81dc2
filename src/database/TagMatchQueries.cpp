// The files that selected and excluded tags let through, and the tags every file carries.
#include <algorithm>
#include <string>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"

using database::Statement;
using database::writeFailure;

namespace {

// The FileUIDs carrying any of `count` names, or (`all`) every one of them.
std::string filesCarrying(std::size_t count, bool all) {
    if (!all) {
        return "SELECT FileUID FROM FileTagIntersection WHERE FileUID IS NOT NULL AND TagUID IN (" +
               database::tagsNamedIn(count) + ")";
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
    if (!preparedOrNoted(select, "Error preparing query for FileName and FileLocation: ")) {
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
        noteFailureLine("Failed to bind filter: ");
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
    Statement range(db, "SELECT COUNT(*), MIN(FileUID), MAX(FileUID) FROM Files;");
    if (!preparedOrNoted(range, "Error preparing query for select: ")) {
        return names;
    }
    if (!range.step()) {
        noteUnfinishedRead(range);
        return names;
    }
    const std::int64_t files = range.columnInt64(0);
    const std::int64_t first = range.columnInt64(1);
    const std::int64_t last = range.columnInt64(2);
    if (files == 0) {
        return names;
    }
    // A tag on every file is on the first one. A file has a tag once (the links' primary key),
    // so when the files' FileUIDs run without a gap, as imports give them, a tag with as many
    // links inside that run as there are files is on every one: its links are only counted.
    // Otherwise the links of the first file's tags are counted against the files. Counted in
    // one pass over the links, so that a library without the tag index (an earlier program's)
    // reads each link once, not once for every tag of the first file.
    const bool withoutGaps = last - first + 1 == files;
    Statement select(
        db, withoutGaps
                ? "SELECT TagName FROM Tags WHERE TagUID IN (SELECT Counted.TagUID FROM "
                  "FileTagIntersection AS Counted WHERE Counted.TagUID IN (SELECT TagUID FROM "
                  "FileTagIntersection WHERE FileUID = ?1) AND Counted.FileUID BETWEEN ?1 AND ?2 "
                  "GROUP BY Counted.TagUID HAVING COUNT(*) = ?3);"
                : "SELECT TagName FROM Tags WHERE TagUID IN (SELECT Counted.TagUID FROM "
                  "FileTagIntersection AS Counted JOIN Files ON Files.FileUID = Counted.FileUID "
                  "WHERE Counted.TagUID IN (SELECT TagUID FROM FileTagIntersection WHERE "
                  "FileUID = ?1) GROUP BY Counted.TagUID HAVING COUNT(*) = ?3);");
    if (!preparedOrNoted(select, "Error preparing query for select: ")) {
        return names;
    }
    select.bind(1, first);
    if (withoutGaps) {
        select.bind(2, last);
    }
    select.bind(3, files);
    while (select.step()) {
        if (!select.columnIsNull(0)) {
            names.push_back(select.columnText(0));
        }
    }
    noteUnfinishedRead(select);
    return names;
}
