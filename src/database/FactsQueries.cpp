// The read queries of the measured facts: every measured file's facts, and the duplicates.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"

using database::Statement;
using database::writeFailure;

namespace {

// One file of a group of duplicates, as read.
struct FingerprintedFile {
    std::int64_t fileId;
    std::string fingerprint;
    FileEntry file;
};

// The runs of equal fingerprints longer than one, each run in FileUID order.
std::vector<std::vector<FingerprintedFile>> groupsOfSharedFingerprints(
    std::vector<FingerprintedFile> rows) {
    // The rows must come sorted by fingerprint, since only neighbours are compared. Fingerprints
    // A, A, B, C, C give the runs 0 to 2, 2 to 3 and 3 to 5; the middle one holds a single file
    // and is dropped, leaving two groups.
    std::vector<std::vector<FingerprintedFile>> groups;
    size_t start = 0;
    while (start < rows.size()) {
        size_t end = start + 1;
        while (end < rows.size() && rows[end].fingerprint == rows[start].fingerprint) {
            ++end;
        }
        if (end - start > 1) {
            groups.emplace_back(std::make_move_iterator(rows.begin() + static_cast<long>(start)),
                                std::make_move_iterator(rows.begin() + static_cast<long>(end)));
        }
        start = end;
    }
    return groups;
}

}  // namespace

// Starts no operation of its own, so a failure noted here counts towards the caller's. The caller
// gets false either way, and lastOutcome tells a missing table from a failed read.
bool DatabaseCalls::hasFactsTable() {
    // Libraries of older versions have no facts yet; that is no failure.
    Statement find(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'ModelFacts'");
    if (!find.prepared()) {
        writeFailure("Error preparing query for select: ", db.errorMessage());
        noteFailure();
        return false;
    }
    if (find.step()) {
        return true;
    }
    noteUnfinishedRead(find);
    return false;
}

const FileFacts* FactsByFileUID::find(std::int64_t fileUid) const {
    // The binary search relies on ascending fileUids, which getFileFacts gets from its ORDER BY.
    // With 3, 7, 9, looking for 7 gives index 1; 8 stops at 9 and 10 at the end, so both return
    // null.
    const auto found = std::lower_bound(fileUids.begin(), fileUids.end(), fileUid);
    if (found == fileUids.end() || *found != fileUid) {
        return nullptr;
    }
    // The pointer leads into the facts vector and holds only until that vector changes or goes
    // away.
    return &facts[static_cast<std::size_t>(found - fileUids.begin())];
}

bool operator==(const LibraryVersion& left, const LibraryVersion& right) {
    return left.connection == right.connection && left.ownChanges == right.ownChanges &&
           left.otherCommits == right.otherCommits;
}

bool operator!=(const LibraryVersion& left, const LibraryVersion& right) {
    return !(left == right);
}

std::optional<LibraryVersion> DatabaseCalls::libraryVersion() {
    if (!db.isOpen()) {
        return std::nullopt;
    }
    // data_version moves with every commit of another connection, total_changes with every
    // row this one wrote, whether or not its transaction was kept.
    Statement read(db, "PRAGMA data_version");
    if (!read.prepared() || !read.step()) {
        return std::nullopt;
    }
    // SQLite counts total changes from zero on each new connection, so the serial is needed to
    // tell two connections with equal counts apart.
    return LibraryVersion{db.serial(), sqlite3_total_changes64(db.get()), read.columnInt64(0)};
}

FactsByFileUID DatabaseCalls::getFileFacts() {
    beginOperation();
    FactsByFileUID facts;
    if (!hasFactsTable()) {
        return facts;
    }
    // In the order of the table's key, FileUID, without a sort.
    Statement select(db,
                     "SELECT ModelFacts.FileUID, SizeX, SizeY, SizeZ, Triangles, Volume "
                     "FROM ModelFacts JOIN Files ON Files.FileUID = ModelFacts.FileUID "
                     "WHERE SizeX IS NOT NULL AND SizeY IS NOT NULL AND SizeZ IS NOT NULL "
                     "ORDER BY ModelFacts.FileUID");
    if (!select.prepared()) {
        writeFailure("Error preparing query for select: ", db.errorMessage());
        noteFailure();
        return facts;
    }
    while (select.step()) {
        FileFacts file;
        file.sizeX = select.columnDouble(1);
        file.sizeY = select.columnDouble(2);
        file.sizeZ = select.columnDouble(3);
        // SQLite reads a NULL column as 0, so without this test an unknown count would pass for a
        // real zero; the volume below is treated alike.
        if (!select.columnIsNull(4)) {
            file.triangles = select.columnInt64(4);
        }
        if (!select.columnIsNull(5)) {
            file.volume = select.columnDouble(5);
        }
        // Both vectors grow together, as find uses a position in one as the index into the other.
        facts.fileUids.push_back(select.columnInt64(0));
        facts.facts.push_back(file);
    }
    // Rows read before an error are dropped, so that a partial list is not taken for the whole
    // library.
    if (noteUnfinishedRead(select)) {
        return {};
    }
    return facts;
}

DuplicateFiles DatabaseCalls::getDuplicateFiles() {
    beginOperation();
    DuplicateFiles duplicates;
    if (!hasFactsTable()) {
        return duplicates;
    }
    // Sorting by fingerprint puts equal ones side by side for the grouping, and FileUID then
    // orders the files within each group.
    Statement select(db,
                     "SELECT Files.FileUID, Fingerprint, FileName, FileLocation "
                     "FROM ModelFacts JOIN Files ON Files.FileUID = ModelFacts.FileUID "
                     "WHERE Fingerprint IS NOT NULL AND Fingerprint <> '' "
                     "ORDER BY Fingerprint, Files.FileUID");
    if (!select.prepared()) {
        writeFailure("Error preparing query for select: ", db.errorMessage());
        noteFailure();
        return duplicates;
    }
    std::vector<FingerprintedFile> rows;
    while (select.step()) {
        rows.push_back({select.columnInt64(0),
                        select.columnText(1),
                        {select.columnText(2), select.columnText(3), select.columnInt64(0)}});
    }
    if (noteUnfinishedRead(select)) {
        return duplicates;
    }
    std::vector<std::vector<FingerprintedFile>> groups =
        groupsOfSharedFingerprints(std::move(rows));
    // Groups arrive in fingerprint order. Each has at least two files, so front is valid and is
    // its lowest FileUID: groups 5, 8 and 2, 9 come out as 2, 9, 5, 8.
    std::sort(groups.begin(), groups.end(), [](const auto& left, const auto& right) {
        return left.front().fileId < right.front().fileId;
    });
    duplicates.groups = groups.size();
    for (std::vector<FingerprintedFile>& group : groups) {
        for (FingerprintedFile& member : group) {
            duplicates.files.push_back(std::move(member.file));
        }
    }
    return duplicates;
}
