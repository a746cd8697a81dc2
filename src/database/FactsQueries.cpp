// The read queries of the measured facts: every measured file's facts, and the duplicates.
#include <algorithm>
#include <array>
#include <cmath>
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
    // Kept beside the entry because getDuplicateFiles orders the groups by the fileId of their
    // first member.
    std::int64_t fileId;
    std::string fingerprint;
    FileEntry file;
};

// The runs of equal fingerprints longer than one, each run in FileUID order.
std::vector<std::vector<FingerprintedFile>> groupsOfSharedFingerprints(
    std::vector<FingerprintedFile> rows) {
    // Only neighbours are compared, so the rows must arrive sorted by fingerprint. Fingerprints a,
    // a, b, c, c give end = 2 for the first run, skip b as a run of one, and yield the groups 0-1
    // and 3-4.
    std::vector<std::vector<FingerprintedFile>> groups;
    size_t start = 0;
    while (start < rows.size()) {
        size_t end = start + 1;
        while (end < rows.size() && rows[end].fingerprint == rows[start].fingerprint) {
            ++end;
        }
        if (end - start > 1) {
            // The rows are moved out, not copied. That is harmless to the scan, which goes on at
            // end and does not look back at the emptied rows.
            groups.emplace_back(std::make_move_iterator(rows.begin() + static_cast<long>(start)),
                                std::make_move_iterator(rows.begin() + static_cast<long>(end)));
        }
        start = end;
    }
    return groups;
}

// Zero passes, so a flat model keeps its size. NaN, infinities, negative lengths and lengths above
// kLargestModelLength do not.
bool isKnownLength(double length) {
    return std::isfinite(length) && length >= 0.0 && length <= kLargestModelLength;
}

}  // namespace

namespace database {

// Reads five columns in a fixed order from `first`: three sizes, triangles, volume. Each fact is
// checked by itself and left unset when NULL or out of range, so a bad volume does not cost the
// file its size.
ReadFacts readFacts(const Statement& row, int first) {
    ReadFacts facts;
    std::array<double, 3> size{};
    bool sizeKnown = true;
    for (int axis = 0; axis < 3; ++axis) {
        size[static_cast<std::size_t>(axis)] = row.columnDouble(first + axis);
        // The size is all or nothing: one NULL or implausible axis leaves the whole box unset. The
        // NULL test is needed because SQLite reads a NULL column as 0.0, which isKnownLength would
        // accept.
        sizeKnown = sizeKnown && !row.columnIsNull(first + axis) &&
                    isKnownLength(size[static_cast<std::size_t>(axis)]);
    }
    if (sizeKnown) {
        facts.size = size;
    }
    const std::int64_t triangles = row.columnInt64(first + 3);
    if (!row.columnIsNull(first + 3) && triangles >= 0 && triangles <= kMostModelTriangles) {
        facts.triangles = triangles;
    }
    // A mesh turned inside out has a negative signed volume, which is a fact all the same.
    const double volume = row.columnDouble(first + 4);
    if (!row.columnIsNull(first + 4) && std::isfinite(volume) &&
        std::fabs(volume) <= kLargestModelVolume) {
        facts.volume = volume;
    }
    return facts;
}

}  // namespace database

bool DatabaseCalls::hasFactsTable() {
    // Libraries of older versions have no facts yet; that is no failure.
    Statement find(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'ModelFacts'");
    if (!preparedOrNoted(find, "Error preparing query for select: ")) {
        return false;
    }
    if (find.step()) {
        return true;
    }
    // A step without a row means either no such table or a read that broke off. Noting the second
    // lets callers tell them apart by lastOutcome, since both return false.
    noteUnfinishedRead(find);
    return false;
}

// Binary search, which relies on fileUids being ascending and on facts holding the entry of the
// same index. With fileUids 3, 7, 9, looking for 7 returns facts[1], while looking for 8 stops at
// 9 and returns null.
const FileFacts* FactsByFileUID::find(std::int64_t fileUid) const {
    const auto found = std::lower_bound(fileUids.begin(), fileUids.end(), fileUid);
    if (found == fileUids.end() || *found != fileUid) {
        return nullptr;
    }
    return &facts[static_cast<std::size_t>(found - fileUids.begin())];
}

// Both counters are kept by SQLite per connection, so equal counts from different connections
// prove nothing; the serial has to match as well.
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
    return LibraryVersion{db.serial(), sqlite3_total_changes64(db.get()), read.columnInt64(0)};
}

// Returns the kept facts while the library version stands still and reads them again otherwise.
// Null means that the read failed. The pointer leads into currentFacts_, whose content a later
// call may replace, so it should not be held across calls.
const FactsByFileUID* DatabaseCalls::currentFileFacts() {
    const std::optional<LibraryVersion> version = libraryVersion();
    // An unknown version does not match, even when factsVersion_ is empty too, so without a
    // version the facts are read afresh.
    if (version && factsVersion_ == version) {
        return &currentFacts_;
    }
    // The version was taken before this read. A commit landing between the two leaves the older
    // version on record, so the next call reads again instead of keeping stale facts.
    FactsByFileUID facts = getFileFacts();
    if (lastOutcome() != LibraryOutcome::Done) {
        factsVersion_.reset();
        currentFacts_ = {};
        return nullptr;
    }
    currentFacts_ = std::move(facts);
    factsVersion_ = version;
    return &currentFacts_;
}

// An empty result can mean no table, no measured file or a failure; currentFileFacts tells them
// apart by lastOutcome.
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
    if (!preparedOrNoted(select, "Error preparing query for select: ")) {
        return facts;
    }
    while (select.step()) {
        const database::ReadFacts read = database::readFacts(select, 1);
        // A file whose box is unknown is listed and arranged as one not measured.
        if (!read.size) {
            continue;
        }
        FileFacts file;
        file.sizeX = (*read.size)[0];
        file.sizeY = (*read.size)[1];
        file.sizeZ = (*read.size)[2];
        file.triangles = read.triangles;
        file.volume = read.volume;
        // Both vectors grow together and in the query's order, which is what FactsByFileUID::find
        // depends on.
        facts.fileUids.push_back(select.columnInt64(0));
        facts.facts.push_back(file);
    }
    if (noteUnfinishedRead(select)) {
        return {};
    }
    return facts;
}

// Lists the files that share a fingerprint, group after group in one flat list. A failed read
// returns no groups and leaves its trace in the noted outcome.
DuplicateFiles DatabaseCalls::getDuplicateFiles() {
    beginOperation();
    DuplicateFiles duplicates;
    if (!hasFactsTable()) {
        return duplicates;
    }
    // Sorting by fingerprint puts equal ones side by side for groupsOfSharedFingerprints; FileUID
    // as second key puts the lowest one at the front of its group.
    Statement select(db,
                     "SELECT Files.FileUID, Fingerprint, FileName, FileLocation "
                     "FROM ModelFacts JOIN Files ON Files.FileUID = ModelFacts.FileUID "
                     "WHERE Fingerprint IS NOT NULL AND Fingerprint <> '' "
                     "ORDER BY Fingerprint, Files.FileUID");
    if (!preparedOrNoted(select, "Error preparing query for select: ")) {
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
    // Replaces the fingerprint order by that of the lowest FileUID. front() is valid because a
    // group has at least two members.
    std::sort(groups.begin(), groups.end(), [](const auto& left, const auto& right) {
        return left.front().fileId < right.front().fileId;
    });
    duplicates.groups = groups.size();
    for (std::vector<FingerprintedFile>& group : groups) {
        // Each start is the index of the group's first file. Groups of 2 and 3 files give the
        // starts 0 and 2; a group ends where the next one starts, and the last at files.size().
        duplicates.groupStarts.push_back(duplicates.files.size());
        for (FingerprintedFile& member : group) {
            duplicates.files.push_back(std::move(member.file));
        }
    }
    return duplicates;
}
