// ModelFacts: its table, the rows the measuring writes in batches, and a file's row.
#include <sqlite3.h>

#include <array>
#include <limits>

#include "database/DatabaseCalls.h"
#include "database/LookupSupport.h"

// One row per file, keyed by the FileUID that Files uses. Problem also serves as the mark of the
// row's kind: rowOf takes a row with a NULL Problem as measured. A new column has to be added
// here, in kWriteFacts, in bindRow and in the select of factsForLocation, whose column order rowOf
// relies on.
const char* const kCreateModelFactsTable =
    "CREATE TABLE IF NOT EXISTS ModelFacts (FileUID INTEGER PRIMARY KEY, FileSize INTEGER, "
    "FileTime INTEGER, SizeX REAL, SizeY REAL, SizeZ REAL, Triangles INTEGER, Volume REAL, "
    "Closed INTEGER, Fingerprint TEXT, Problem TEXT)";

namespace {

// The order of the placeholders is the numbering bindRow uses, from 1 to 11. REPLACE removes an
// earlier row of the same FileUID as a whole, rather than updating single columns of it.
const char* const kWriteFacts =
    "INSERT OR REPLACE INTO ModelFacts (FileUID, FileSize, FileTime, SizeX, SizeY, SizeZ, "
    "Triangles, Volume, Closed, Fingerprint, Problem) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Returns SQLITE_OK or the first error. The later binds still run after an error, but keep does
// not let their results cover it.
int bindRow(database::Statement& write, const ModelFactsRow& row) {
    int result = write.bind(1, row.fileUid);
    const auto keep = [&result](int next) {
        if (result == SQLITE_OK) {
            result = next;
        }
    };
    keep(write.bind(2, row.fileSize));
    keep(write.bind(3, row.fileTime));
    if (!row.measured) {
        // The facts columns stay NULL, as nothing was measured.
        keep(write.bind(11, row.problem));
        return result;
    }
    keep(write.bind(4, row.sizeX));
    keep(write.bind(5, row.sizeY));
    keep(write.bind(6, row.sizeZ));
    keep(write.bind(7, row.triangles));
    keep(write.bind(8, row.volume));
    // Stored as 1 or 0; rowOf reads any value other than 0 as closed.
    keep(write.bind(9, std::int64_t(row.closed ? 1 : 0)));
    keep(write.bind(10, row.fingerprint));
    return result;
}

// Expects the eleven columns in the order of factsForLocation's select. With first = 0, readFacts
// takes columns 3 to 7, Closed is column 8, Fingerprint 9 and Problem 10.
ModelFactsRow rowOf(const database::Statement& read, int first) {
    ModelFactsRow row;
    row.fileUid = read.columnInt64(first);
    row.fileSize = read.columnInt64(first + 1);
    row.fileTime = read.columnInt64(first + 2);
    row.measured = read.columnIsNull(first + 10);
    const database::ReadFacts facts = database::readFacts(read, first + 3);
    // Facts that readFacts left unset become NaN for the sizes and the volume and -1 for the
    // triangles, since 0 is a valid value for each of them.
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 3> size =
        facts.size.value_or(std::array<double, 3>{unknown, unknown, unknown});
    row.sizeX = size[0];
    row.sizeY = size[1];
    row.sizeZ = size[2];
    row.triangles = facts.triangles.value_or(-1);
    row.volume = facts.volume.value_or(unknown);
    row.closed = read.columnInt64(first + 8) != 0;
    row.fingerprint = read.columnText(first + 9);
    row.problem = read.columnText(first + 10);
    return row;
}

}  // namespace

// Returns how many rows, counted from the front of `rows`, are committed. Each batch has its own
// transaction, so a failure costs only the current batch: with 250 rows and batches of, say, 100,
// an error in the third returns 200. The result is told through factsOutcome_ and factsFailure_,
// not through beginOperation and the notes of the other operations.
std::size_t DatabaseCalls::writeModelFacts(const std::vector<ModelFactsRow>& rows) {
    factsFailure_.clear();
    factsOutcome_ = LibraryOutcome::Done;
    const auto failed = [this](int resultCode, const std::string& message) {
        factsOutcome_ =
            database::isLockFailure(resultCode) ? LibraryOutcome::Busy : LibraryOutcome::Failed;
        factsFailure_ = message;
    };
    // Where no facts are kept, nothing is written and the outcome stays Done.
    if (!factsKept_) {
        return 0;
    }
    // Another write is under way on this connection: its transaction is not the facts' to join.
    if (sqlite3_get_autocommit(db.get()) == 0) {
        // Busy rather than Failed, as the same rows can be written once the other transaction has
        // ended.
        factsOutcome_ = LibraryOutcome::Busy;
        return 0;
    }
    std::size_t written = 0;
    while (written < rows.size()) {
        const std::size_t batch = std::min(kFactsPerBatch, rows.size() - written);
        database::Transaction transaction(db, database::Transaction::Lock::Immediate);
        if (!transaction.active()) {
            failed(transaction.errorCode(), transaction.error());
            return written;
        }
        // Declared after the transaction, so on each way out of the loop body the statement is
        // destroyed before the transaction is.
        database::Statement write(db, kWriteFacts);
        if (!write.prepared()) {
            failed(write.lastResult(), db.errorMessage());
            return written;
        }
        for (std::size_t i = written; i < written + batch; ++i) {
            const int bound = bindRow(write, rows[i]);
            if (bound != SQLITE_OK) {
                failed(bound, db.errorMessage());
                return written;
            }
            write.step();
            // An insert yields no row, so step's own result says nothing here; only finished tells
            // that the insert ran to its end.
            if (!write.finished()) {
                failed(write.lastResult(), db.errorMessage());
                return written;
            }
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // next row needs this.
            write.reset();
        }
        if (!transaction.commit()) {
            failed(transaction.errorCode(), transaction.error());
            return written;
        }
        // Counted only after the commit, which keeps the early returns above from reporting rows
        // of an open batch.
        written += batch;
    }
    return written;
}

std::vector<FileFactsState> DatabaseCalls::filesWithFactsState() {
    return filesWithFactsState(std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::size_t>::max());
}

// Reads one page in FileUID order, starting after afterFileUid, which is itself left out. With
// files 3, 5 and 8 and a limit of 2, the first page is 3 and 5, and passing 5 gives 8. An empty
// list also comes back when no facts are kept or the read fails.
std::vector<FileFactsState> DatabaseCalls::filesWithFactsState(std::int64_t afterFileUid,
                                                               std::size_t limit) {
    std::vector<FileFactsState> files;
    if (!factsKept_) {
        return files;
    }
    database::Statement read(db,
                             "SELECT Files.FileUID, Files.FileLocation, ModelFacts.FileUID, "
                             "ModelFacts.FileSize, ModelFacts.FileTime FROM Files LEFT JOIN "
                             "ModelFacts ON ModelFacts.FileUID = Files.FileUID WHERE "
                             "Files.FileUID > ? ORDER BY Files.FileUID LIMIT ?");
    if (!read.prepared()) {
        return files;
    }
    read.bind(1, afterFileUid);
    // SQLite's LIMIT is signed: a negative one is no limit.
    read.bind(2, limit > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
                     ? std::int64_t(-1)
                     : static_cast<std::int64_t>(limit));
    while (read.step()) {
        FileFactsState file;
        file.fileUid = read.columnInt64(0);
        file.location = read.columnText(1);
        // The left join keeps files without a facts row and gives them NULL here. Their measured
        // size and time then read as 0, so hasFacts has to be looked at first.
        file.hasFacts = !read.columnIsNull(2);
        file.measuredSize = read.columnInt64(3);
        file.measuredTime = read.columnInt64(4);
        files.push_back(std::move(file));
    }
    // Rows cut short by a lock are not all the files; the next pass reads them again.
    if (!read.finished()) {
        files.clear();
    }
    return files;
}

// No value stands for an unknown location, a file without a facts row, and a failed read alike;
// nothing is noted for the caller.
std::optional<ModelFactsRow> DatabaseCalls::factsForLocation(const std::string& location) {
    if (!factsKept_) {
        return std::nullopt;
    }
    database::Statement read(db,
                             "SELECT ModelFacts.FileUID, FileSize, FileTime, SizeX, SizeY, SizeZ, "
                             "Triangles, Volume, Closed, Fingerprint, Problem FROM ModelFacts "
                             "JOIN Files ON Files.FileUID = ModelFacts.FileUID WHERE "
                             "Files.FileLocation = ? LIMIT 1");
    if (!read.prepared() || read.bind(1, location) != SQLITE_OK || !read.step()) {
        return std::nullopt;
    }
    return rowOf(read, 0);
}
