// Tag writes: inserting tag names and saving tags typed for files.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"
#include "platform/Platform.h"

using database::Statement;
using database::Transaction;
using database::writeFailure;
using platform::ConsoleStream;

// Splits typed text into tag names and stores the names, and their links to files, in the SQLite
// library. A save runs in one immediate transaction: it reads the stored names, inserts the new
// ones, looks up the TagUIDs of the entered names and links every file to them. The queries it
// calls share outcome_ and failure_ with it, so a failure is copied out before the next query and
// put back on the way out. tagNames carries the entered names into the TagUID lookup and is
// emptied once the save is through with it.
std::vector<WideString> enteredTagNames(const WideString& tagText) {
    std::vector<WideString> names;
    size_t start = 0;
    // The bound is inclusive because a text ending in a comma leaves start equal to the size; that
    // last, empty piece is looked at and yields no name.
    while (start <= tagText.size()) {
        size_t end = tagText.find(u',', start);
        if (end == WideString::npos) {
            end = tagText.size();
        }
        const size_t first = tagText.find_first_not_of(u' ', start);
        // In a blank piece the first non-space is the next comma or beyond, so comparing with end
        // drops it: "a, ,b" gives "a" and "b".
        if (first != WideString::npos && first < end) {
            // Since first < end, end is at least 1 and the backward search stops at first or
            // later. For " red , blue" first is 1, end 5 and last 3, so three characters are
            // taken.
            const size_t last = tagText.find_last_not_of(u' ', end - 1);
            names.push_back(tagText.substr(first, last - first + 1));
        }
        start = end + 1;
    }
    return names;
}

namespace {

void writeSaveRolledBack(const std::string& reason) {
    writeFailure("Tag save rolled back: ", reason);
}

}  // namespace

// The returned number is 1 when the lookup, a prepare or a bind fails and 0 otherwise; an INSERT
// that fails to run or commit is told by the noted outcome.
int DatabaseCalls::insertTags() {
    beginOperation();
    std::vector<std::string> names;
    names.reserve(tagNames.size());
    for (const WideString& name : tagNames) {
        names.push_back(wideToUtf8(name));
    }
    return writeTags(std::move(names)).result;
}

// Calls no beginOperation, so a save can use it midway. Repeats within names are not dropped here;
// the save drops them beforehand.
DatabaseCalls::WriteResult DatabaseCalls::writeTags(std::vector<std::string> names) {
    // Cleared first, so that every early return reports no added tags.
    tagsAddedByLastWrite_ = 0;
    std::unordered_set<std::string> stored;
    // The whole answer is needed: after a read cut short, names already stored would look new and
    // be inserted again.
    if (!database::lookUpIn(
            db, "SELECT TagName FROM Tags WHERE TagName IN ", names,
            {"Error preparing query selectTagCheck for select: ", "Failed to bind tag: "},
            [&stored](const Statement& row) { stored.insert(row.columnText(0)); },
            [this](const Statement& check) { return !noteUnfinishedRead(check); })) {
        noteFailure();
        return {1, true};
    }

    std::vector<std::string> newNames;
    for (std::string& name : names) {
        if (stored.count(name) == 0) {
            newNames.push_back(std::move(name));
        }
    }
    if (newNames.empty()) {
        writeSuccessLine("No new tags to insert.");
        return {0, false};
    }

    // Several statements when the names exceed one statement's parameters: all or none.
    database::WriteTransaction transaction(db);
    // One value per name. If a statement took 500 names, 1200 new ones would go in as 500, 500 and
    // 200.
    const size_t perStatement = database::recordsPerStatement(db, 1, database::kValuesPerStatement);
    for (size_t start = 0; start < newNames.size(); start += perStatement) {
        const size_t count = std::min(perStatement, newNames.size() - start);
        Statement insert(
            db, "INSERT INTO Tags (TagName) VALUES " + database::groups(count, "(?)", ", ") + ";");
        if (!preparedOrNoted(insert, "Failed to prepare statement insertTagSQL: ")) {
            return {1, true};
        }
        for (size_t i = 0; i < count; ++i) {
            // SQLite numbers parameters from 1, and each statement starts again at 1 whatever
            // start is.
            if (insert.bind(static_cast<int>(i + 1), newNames[start + i]) != SQLITE_OK) {
                noteFailureLine("Failed to bind tag: ");
                return {1, true};
            }
        }
        insert.step();
        // An INSERT gives no row, so success is read from finished() and not from the step.
        if (!insert.finished()) {
            noteFailureLine("Error executing INSERT insertTagSQL: ");
            return {0, true};
        }
    }
    if (!transaction.commit()) {
        writeFailure("Error executing INSERT insertTagSQL: ", transaction.error());
        noteFailure(transaction.errorCode(), transaction.error());
        return {0, true};
    }
    // The empty name every location starts with is stored but never shown as a tag.
    tagsAddedByLastWrite_ = static_cast<std::size_t>(std::count_if(
        newNames.begin(), newNames.end(), [](const std::string& name) { return !name.empty(); }));
    writeSuccessLine("Successfully inserted non-duplicate tags.");
    return {0, false};
}

int DatabaseCalls::saveFileTags(WideString tagText, std::vector<WideString> selectedPaths) {
    std::vector<std::string> locations;
    locations.reserve(selectedPaths.size());
    for (const WideString& path : selectedPaths) {
        locations.push_back(wideToUtf8(path));
    }
    return saveFileTagsOfLocations(std::move(tagText), locations);
}

// Returns 0 once everything is committed and otherwise a nonzero code. The locations are UTF-8, as
// getFileUID looks them up.
int DatabaseCalls::saveFileTagsOfLocations(WideString tagText,
                                           const std::vector<std::string>& fileLocations) {
    beginOperation();
    missingFilesOfLastSave = 0;
    const std::vector<WideString> entered = enteredTagNames(tagText);
    // One save is all or nothing: a failure part-way leaves none of its tags and links.
    Transaction transaction(db, Transaction::Lock::Immediate);
    // The immediate lock keeps other connections from writing between the reading of the names and
    // the inserts. Without it the save stops before anything is written.
    if (db != nullptr && !transaction.active()) {
        noteFailure(transaction.errorCode(), transaction.error());
        writeSaveRolledBack(transaction.error());
        return 1;
    }
    // The open adds the indexes, unless another program held the library then; without the
    // one on locations every file of the save would be looked for through the whole library.
    database::createLibraryIndexes(db);
    // The outcome of the save, which the queries it runs would otherwise replace with theirs.
    LibraryOutcome outcome = LibraryOutcome::Done;
    std::string failure;
    // Has to be asked straight after each query, as the next one starts its own outcome.
    const auto queryFailed = [&] {
        if (outcome_ == LibraryOutcome::Done) {
            return false;
        }
        outcome = outcome_;
        failure = failure_;
        return true;
    };
    // When no query's failure was kept, the current error is noted before the rollback, whose own
    // statement could replace SQLite's last error.
    auto fail = [&](int result, const std::string& reason) {
        if (outcome == LibraryOutcome::Done) {
            noteFailure();
        } else {
            outcome_ = outcome;
            failure_ = failure;
        }
        transaction.rollback();
        tagNames.clear();
        writeSaveRolledBack(reason);
        return result;
    };

    // Compared as stored bytes: a stored name that is not UTF-8 is no typed name's equal.
    std::unordered_set<std::string> known;
    for (std::string& name : getTagNames()) {
        known.insert(std::move(name));
    }
    if (queryFailed()) {
        return fail(1, failure);
    }
    std::vector<std::string> namesToStore;
    for (const WideString& name : entered) {
        std::string utf8 = wideToUtf8(name);
        // The insert succeeds once per name, which drops stored names and repeats alike: with
        // "red" stored, "red, blue, blue" leaves one "blue" to store.
        if (known.insert(utf8).second) {
            namesToStore.push_back(std::move(utf8));
        }
    }
    TagChangeRecord record;
    record.connection = db.serial();
    // Copied because writeTags takes the names over, while their TagUIDs are still to be read for
    // the record.
    const std::vector<std::string> newNames = namesToStore;
    if (writeTags(std::move(namesToStore)).failed) {
        return fail(1, "a write of the save failed");
    }
    // Names new to the library: every row of theirs is one this save added.
    if (!newNames.empty() &&
        !database::lookUpIn(
            db, "SELECT TagUID, TagName FROM Tags WHERE TagName IN ", newNames,
            {"Error preparing query for select getTagUID: ", "Failed to bind tag: "},
            [&record](const Statement& row) {
                record.addedTags.push_back(StoredTag{row.columnInt64(0), row.columnText(1)});
            })) {
        return fail(1, "a write of the save failed");
    }

    // All entered names, not just the new ones: a file is linked to tags that existed before as
    // well.
    tagNames = entered;
    const std::vector<WideString> tagUIDs = getTagUIDs();
    if (queryFailed()) {
        return fail(1, failure);
    }
    // A link the file has already is kept as it is; the save goes on with the others.
    Statement insert(db,
                     "INSERT OR IGNORE INTO FileTagIntersection (FileUID, TagUID) VALUES (?, ?);");
    if (!insert.prepared()) {
        writeFailure("Failed to prepare statement insertIntersect: ", db.errorMessage());
        return fail(1, "a write of the save failed");
    }
    for (const std::string& location : fileLocations) {
        const WideString fileUID = getFileUID(location);
        if (queryFailed()) {
            return fail(1, failure);
        }
        // A missing file does not end the loop, so that the failure can tell how many are gone.
        if (fileUID.empty()) {
            writeFailure("No FileUID found for file: ", location);
            ++missingFilesOfLastSave;
            continue;
        }
        if (missingFilesOfLastSave > 0) {
            // The save fails as a whole; the files after a missing one are only counted.
            continue;
        }
        platform::writeWideLine(ConsoleStream::Output, "FileUID: ", fileUID);
        for (const WideString& tagUID : tagUIDs) {
            int result = insert.bind(1, fileUID);
            if (result != SQLITE_OK) {
                writeFailure("Failed to bind fileUID: ", db.errorMessage());
                return fail(result, "a write of the save failed");
            }
            result = insert.bind(2, tagUID);
            if (result != SQLITE_OK) {
                writeFailure("Failed to bind tagUID: ", db.errorMessage());
                return fail(result, "a write of the save failed");
            }
            insert.step();
            if (!insert.finished()) {
                writeFailure("Failed to execute statement: ", db.errorMessage());
                return fail(insert.lastResult(), "a write of the save failed");
            }
            // An ignored insert changes 0 rows. Recording just the real inserts keeps an undo from
            // removing links the file had before the save.
            if (sqlite3_changes(db.get()) == 1) {
                record.addedLinks.emplace_back(std::stoll(wideToUtf8(fileUID)),
                                               std::stoll(wideToUtf8(tagUID)));
            }
            // SQLite refuses to bind a statement that has been stepped and not reset.
            insert.reset();
        }
    }
    if (missingFilesOfLastSave > 0) {
        // Set by hand because no query failed here; fail then keeps this text, such as "1 of 3
        // files are no longer in the library".
        outcome = LibraryOutcome::Failed;
        failure = std::to_string(missingFilesOfLastSave) + " of " +
                  std::to_string(fileLocations.size()) + " files are no longer in the library";
        return fail(1, failure);
    }
    tagNames.clear();
    if (!transaction.commit()) {
        noteFailure(transaction.errorCode(), transaction.error());
        writeSaveRolledBack(transaction.error());
        return 1;
    }
    // Kept after the commit, so it describes rows that are really there. A save that changed
    // nothing leaves the previous change available to undo.
    if (!record.empty()) {
        lastTagChange_ = std::move(record);
    }
    return 0;
}
