// Import at library scale: the program's own run against a plain walk-and-insert program.
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BenchSupport.h"
#include "SyntheticLibrary.h"
#include "database/DatabaseCalls.h"
#include "import/FileIterator.h"
#include "import/RunSTLGrab.h"

namespace fs = std::filesystem;

namespace {

// Relative names, so they mean the current folder: main enters its work folder before the first
// import, and the --peak child inherits it.
const char* const kLogs[] = {"InsertErrors.log",    "insertFilesDebugLog.txt",
                             "sql_query_error.log", "insertFileTagIntersectionsDebugLog.txt",
                             "intersect.sql",       "output.txt"};

// Run after each import, so that logs opened for appending start empty in the next one. A log that
// was not written is no error.
void removeLogs() {
    for (const char* log : kLogs) {
        std::error_code ignored;
        fs::remove(log, ignored);
    }
}

// The rollback journal goes too, since SQLite could take a leftover one as belonging to a new
// database of the same name. The library must be closed first.
void removeDatabase(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(path.string() + "-journal", ignored);
}

// A table name cannot be a bound parameter, so it is joined into the text; callers pass literals.
// Needs an open library and gives -1 when no row comes back.
long long countRows(const char* table) {
    database::Statement count(databaseCalls->db, std::string("SELECT COUNT(*) FROM ") + table);
    return count.step() ? count.columnInt64(0) : -1;
}

// Opens the shared databaseCalls connection for both the program's import and the baseline. The
// baseline creates no tables itself, so it relies on this call to provide them in a new file.
void openLibrary(const fs::path& path) {
    bench::QuietConsole quiet;
    if (databaseCalls->openDatabase(path.string()) != 0) {
        throw std::runtime_error("cannot open " + path.string());
    }
}

// The program's import, as "File/Run File Loader" runs it after the directory is chosen.
double programImport(const fs::path& library, const fs::path& tree, long long expectedFiles) {
    // Opening stays outside the clock here and in baselineImport, so the two times cover the
    // import alone.
    openLibrary(library);
    double seconds;
    {
        bench::QuietConsole quiet;
        seconds = bench::timeSeconds([&] { stlFileGrab.run(utf8ToWide(tree.string())); });
    }
    const long long stored = countRows("Files");
    if (std::getenv("MESHKEEP_BENCH_VERBOSE") != nullptr) {
        bench::say("program rows: " + std::to_string(stored) + " files, " +
                   std::to_string(countRows("Tags")) + " tags, " +
                   std::to_string(countRows("FileTagIntersection")) + " links");
    }
    // A wrong count is reported but the time is still returned, so a warning above the table means
    // that its figures compare unequal work.
    if (stored != expectedFiles) {
        bench::say("WARNING: the library holds " + std::to_string(stored) + " files, expected " +
                   std::to_string(expectedFiles));
    }
    databaseCalls->db.close();
    removeLogs();
    return seconds;
}

bool isModel(const std::string& path) {
    // Without this test, size() - 4 would wrap around for a shorter path and substr would throw.
    if (path.size() < 4) {
        return false;
    }
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) {
        // The cast matters because tolower is undefined for negative values, which bytes of UTF-8
        // names can be where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".stl" || extension == ".obj" || extension == ".3mf" || extension == ".ply";
}

// sqlite3_errmsg describes the latest call on the connection, so the result has to be checked
// before another one is made. Steps of an INSERT expect SQLITE_DONE, sqlite3_exec expects
// SQLITE_OK.
void check(int result, int expected, sqlite3* db) {
    if (result != expected) {
        throw std::runtime_error(std::string("baseline: ") + sqlite3_errmsg(db));
    }
}

// The statement intersect.sql keeps, as the program writes it.
std::string linkStatement(const std::vector<std::pair<sqlite3_int64, sqlite3_int64>>& links) {
    std::string text = "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ";
    for (size_t i = 0; i < links.size(); ++i) {
        // Links (1, 2) and (1, 3) become "('1', '2'), ('1', '3')". The baseline writes this text
        // to a file and never executes it.
        text += i == 0 ? "('" : ", ('";
        text += std::to_string(links[i].first) + "', '" + std::to_string(links[i].second) + "')";
    }
    return text + ";";
}

// The Files rows the last baseline import stored, which the program's import must store too.
long long baselineFiles = -1;

// The fair floor of an import: walk, filter by extension, the same rows of the three tables with
// prepared statements in one transaction, the indexes built after, and the same log lines written
// to the same files.
double baselineImport(const fs::path& library, const fs::path& tree) {
    openLibrary(library);
    sqlite3* db = databaseCalls->db.get();
    // Dropped before the clock starts, so that the inserts need not maintain them; the same two
    // indexes are built again inside the timed part.
    check(sqlite3_exec(db,
                       "DROP INDEX IF EXISTS FilesByLocation; DROP INDEX IF EXISTS "
                       "FileTagIntersectionByTag;",
                       nullptr, nullptr, nullptr),
          SQLITE_OK, db);
    const double seconds = bench::timeSeconds([&] {
        // This stream and the next write nothing; opening them creates or empties their files, and
        // that cost is counted.
        std::ofstream output("output.txt", std::ios::trunc);
        std::ofstream errors("InsertErrors.log", std::ios::trunc);
        std::ofstream filesLog("insertFilesDebugLog.txt", std::ios::app);
        std::ofstream linksLog("insertFileTagIntersectionsDebugLog.txt", std::ios::app);
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(tree)) {
            if (entry.is_regular_file() && isModel(entry.path().native())) {
                paths.push_back(entry.path().native());
            }
        }
        // One transaction for all rows; otherwise each INSERT would commit on its own and the disk
        // syncs would dominate the time.
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK, db);
        sqlite3_stmt* insertFile = nullptr;
        sqlite3_stmt* insertTag = nullptr;
        sqlite3_stmt* insertLink = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Files (FileName, FileLocation) VALUES (?, ?)", -1,
                           &insertFile, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO Tags (TagName) VALUES (?)", -1, &insertTag, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO FileTagIntersection VALUES (?, ?)", -1,
                           &insertLink, nullptr);
        // Maps a folder name to its row in Tags. It starts empty and does not look at tags already
        // stored, so the baseline is meant for an empty library, which main ensures by removing
        // the file first.
        std::unordered_map<std::string, sqlite3_int64> tags;
        std::vector<std::pair<sqlite3_int64, sqlite3_int64>> links;
        for (const std::string& path : paths) {
            const size_t slash = path.rfind('/');
            const std::string name = path.substr(slash + 1);
            filesLog << "Binding file name: " << name << " and file path: " << path << '\n';
            linksLog << "Binding file: " << path << '\n';
            // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on how
            // long the string lives.
            sqlite3_bind_text(insertFile, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insertFile, 2, path.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(insertFile), SQLITE_DONE, db);
            sqlite3_reset(insertFile);
            // Read before any tag is inserted, because the next successful INSERT on this
            // connection replaces the last row id.
            const sqlite3_int64 fileId = sqlite3_last_insert_rowid(db);
            // Each folder above the file becomes a tag, and 1 skips the leading slash. For
            // "/tmp/lib/a.stl" the last slash is at 8: start 1 yields "tmp", start 5 yields "lib",
            // and start 9 ends the loop.
            size_t start = 1;
            while (start < slash) {
                const size_t end = path.find('/', start);
                const std::string folder = path.substr(start, end - start);
                start = end + 1;
                auto found = tags.find(folder);
                if (found == tags.end()) {
                    sqlite3_bind_text(insertTag, 1, folder.c_str(), -1, SQLITE_TRANSIENT);
                    check(sqlite3_step(insertTag), SQLITE_DONE, db);
                    sqlite3_reset(insertTag);
                    found = tags.emplace(folder, sqlite3_last_insert_rowid(db)).first;
                }
                sqlite3_bind_int64(insertLink, 1, fileId);
                sqlite3_bind_int64(insertLink, 2, found->second);
                // A path such as "/a/b/a/x.stl" yields the same pair twice. OR IGNORE skips a row
                // that would break a uniqueness rule and the step still returns SQLITE_DONE, while
                // links keeps both pairs for the log.
                check(sqlite3_step(insertLink), SQLITE_DONE, db);
                sqlite3_reset(insertLink);
                links.emplace_back(fileId, found->second);
            }
        }
        sqlite3_finalize(insertFile);
        sqlite3_finalize(insertTag);
        sqlite3_finalize(insertLink);
        // Building an index over finished rows sorts them once, which is cheaper than updating it
        // at each insert.
        check(sqlite3_exec(db,
                           "CREATE INDEX FilesByLocation ON Files(FileLocation); CREATE INDEX "
                           "FileTagIntersectionByTag ON FileTagIntersection(TagUID, FileUID);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK, db);
        // Inside the clock, so that writing the transaction to disk counts. The log streams also
        // close before the timing ends, when the lambda returns.
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK, db);
        std::ofstream("intersect.sql", std::ios::trunc) << linkStatement(links);
    });
    // The next baseline overwrites this, so main copies it after each call.
    baselineFiles = countRows("Files");
    if (std::getenv("MESHKEEP_BENCH_VERBOSE") != nullptr) {
        bench::say("baseline rows: " + std::to_string(countRows("Files")) + " files, " +
                   std::to_string(countRows("Tags")) + " tags, " +
                   std::to_string(countRows("FileTagIntersection")) + " links");
    }
    databaseCalls->db.close();
    removeLogs();
    return seconds;
}

// `find` over the tree, its list of files thrown away: the floor of a walk.
double findAlone(const fs::path& tree) {
    // The quotes keep a path with spaces as one argument. The time includes starting the shell,
    // and find lists every regular file, not just models.
    const std::string command = "find '" + tree.string() + "' -type f > /dev/null";
    return bench::timeSeconds([&] {
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("find failed");
        }
    });
}

double walkAlone(const fs::path& tree) {
    // The counter and the path store are made outside the clock and thrown away afterwards;
    // constructing the iterator is timed.
    std::atomic<int> counter{0};
    PackedPaths found;
    bench::QuietConsole quiet;
    return bench::timeSeconds([&] {
        FileIterator iterator;
        iterator.iterateDirectory(utf8ToWide(tree.string()), counter, found);
    });
}

// In a fresh process: the program's import of `tree` into a new library, and the peak resident
// memory of that process, in bytes, on standard output.
int measurePeak(const fs::path& tree, const fs::path& library) {
    // The peak covers the whole life of the process, opening included. The parent parses the
    // output as a number, so the import's console lines must stay out of it.
    openLibrary(library);
    {
        bench::QuietConsole quiet;
        stlFileGrab.run(utf8ToWide(tree.string()));
    }
    databaseCalls->db.close();
    removeLogs();
    std::cout << bench::peakResidentBytes() << std::endl;
    return 0;
}

// In this process: a re-import of `tree` into the library that holds it, against `find`, in
// seconds on standard output, for trying a change at one size without the whole benchmark.
int measureReimport(const fs::path& tree, const fs::path& library) {
    openLibrary(library);
    double seconds;
    {
        bench::QuietConsole quiet;
        seconds = bench::timeSeconds([&] { stlFileGrab.run(utf8ToWide(tree.string())); });
    }
    databaseCalls->db.close();
    removeLogs();
    // The operands run from left to right, so find and the walk are timed after the text before
    // them is queued. walkAlone's QuietConsole flushes that text before redirecting, so the start
    // of the line is not lost.
    std::cout << "re-import " << seconds << " s, find " << findAlone(tree) << " s, walk "
              << walkAlone(tree) << " s" << std::endl;
    return 0;
}

std::string mebibytes(long long bytes) {
    // Adding half a MiB before the shift rounds to the nearest: 1,572,864 bytes, or 1.5 MiB, gives
    // "2 MiB".
    return std::to_string((bytes + (1 << 19)) >> 20) + " MiB";
}

}  // namespace

int main(int argc, char** argv) {
    // The child modes are recognised first, since otherwise their flag would be read as a file
    // count.
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        return measurePeak(argv[2], argv[3]);
    }
    if (argc == 4 && std::string(argv[1]) == "--reimport") {
        return measureReimport(argv[2], argv[3]);
    }
    const size_t large = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const size_t small = large / 10;
    const int runs = bench::repetitions(3);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("import");
    const fs::path largeTree = scratch.path() / "library-large";
    const fs::path smallTree = scratch.path() / "library-small";
    // Databases and logs live beside the two trees, not in them, so the walks never meet them.
    const fs::path work = scratch.path() / "work";
    fs::create_directories(work);

    bench::GeneratedLibrary largeMade;
    bench::GeneratedLibrary smallMade;
    const double generation = bench::timeSeconds([&] {
        largeMade = bench::generateLibrary(largeTree, large, 1);
        smallMade = bench::generateLibrary(smallTree, small, 2);
    });
    bench::say("Generated " + std::to_string(largeMade.modelFiles) + " + " +
               std::to_string(smallMade.modelFiles) + " model files, " +
               std::to_string(largeMade.otherFiles + smallMade.otherFiles) + " other files in " +
               std::to_string(largeMade.folders + smallMade.folders) +
               " folders: " + bench::formatSeconds(generation));

    // Has to precede the first import, because the logs are opened by relative name.
    if (chdir(work.c_str()) != 0) {
        return 1;
    }
    // Untimed warm-up: the results are dropped, and the directory data is likely to be cached by
    // the time the measured walks and find run.
    walkAlone(largeTree);
    walkAlone(smallTree);
    findAlone(largeTree);

    const fs::path library = work / "library.db";
    const fs::path largeLibrary = work / "large.db";
    const std::string largeName = std::to_string(large);
    const std::string smallName = std::to_string(small);
    bench::Row smallImport{"import " + smallName + " files, empty library",
                           {},
                           "floor: prepared inserts, indexes after, same logs, " + smallName,
                           {},
                           1.5,
                           ""};
    bench::Row largeImport{"import " + largeName + " files, empty library",
                           {},
                           "floor: prepared inserts, indexes after, same logs, " + largeName,
                           {},
                           1.5,
                           ""};
    // Ten times the files may take up to twelve times as long, which leaves 20 percent above
    // linear growth.
    bench::Row scaling{"import " + largeName + " files",
                       {},
                       "import " + smallName + " files",
                       {},
                       12.0,
                       "linear would be 10"};
    bench::Row reimport{"re-import of the unchanged " + largeName + "-file tree",
                        {},
                        "find over the same tree",
                        {},
                        1.3,
                        ""};
    bench::Row walk{"the program's walk alone", {}, "find over the same tree", {}, 0.0, ""};
    bench::Row intoLarge{smallName + " new files into a " + largeName + "-file library",
                         {},
                         smallName + " files into an empty library",
                         {},
                         1.5,
                         ""};
    long long rowsWritten = 0;

    // Each run takes every measurement next to its baseline, so a slow drift of the machine
    // affects both sides of a ratio.
    for (int run = 0; run < runs; ++run) {
        removeDatabase(library);
        // The baseline goes first because it sets the row count that the program's import is
        // checked against.
        smallImport.baselineSeconds.push_back(baselineImport(library, smallTree));
        const long long smallFiles = baselineFiles;
        removeDatabase(library);
        const double smallSeconds = programImport(library, smallTree, smallFiles);
        // One timing serves three rows: the figure of this one and the baseline of the scaling and
        // large-library rows.
        smallImport.seconds.push_back(smallSeconds);
        scaling.baselineSeconds.push_back(smallSeconds);
        intoLarge.baselineSeconds.push_back(smallSeconds);

        removeDatabase(library);
        largeImport.baselineSeconds.push_back(baselineImport(library, largeTree));
        const long long largeFiles = baselineFiles;
        // This library outlives the import: the re-import below runs on it, and the last step
        // copies it.
        removeDatabase(largeLibrary);
        const double largeSeconds = programImport(largeLibrary, largeTree, largeFiles);
        largeImport.seconds.push_back(largeSeconds);
        scaling.seconds.push_back(largeSeconds);

        const double found = findAlone(largeTree);
        reimport.baselineSeconds.push_back(found);
        walk.baselineSeconds.push_back(found);
        walk.seconds.push_back(walkAlone(largeTree));
        openLibrary(largeLibrary);
        // The counter runs from the opening of the connection, so the difference leaves out rows
        // changed while opening. It has to be read again before the close, which is why
        // programImport, which closes the library itself, is not used here.
        const int changesBefore = sqlite3_total_changes(databaseCalls->db.get());
        {
            bench::QuietConsole quiet;
            reimport.seconds.push_back(
                bench::timeSeconds([&] { stlFileGrab.run(utf8ToWide(largeTree.string())); }));
        }
        rowsWritten += sqlite3_total_changes(databaseCalls->db.get()) - changesBefore;
        databaseCalls->db.close();
        removeLogs();

        removeDatabase(library);
        // The source is closed by now, and the target was removed because copy_file fails on an
        // existing file. The copy leaves the large library without the small tree's files.
        fs::copy_file(largeLibrary, library);
        // The two trees have different paths, so the library should end with the sum of both
        // counts.
        intoLarge.seconds.push_back(programImport(library, smallTree, largeFiles + smallFiles));
    }
    reimport.note = "library rows written by the re-imports: " + std::to_string(rowsWritten);
    bench::printTable("Import (" + std::to_string(runs) + " interleaved runs, medians)",
                      {smallImport, largeImport, scaling, reimport, walk, intoLarge});
    const fs::path peakLibrary = work / "peak.db";
    removeDatabase(peakLibrary);
    const long long peak =
        std::atoll(bench::runSelf({"--peak", largeTree.string(), peakLibrary.string()}).c_str());
    removeDatabase(peakLibrary);
    bench::say("Peak resident memory of a process importing " + largeName +
               " files into an empty library: " + mebibytes(peak) +
               " (goal at 1,000,000 files: at most 600 MiB)");
    if (chdir(scratch.path().c_str()) != 0) {
        return 1;
    }
    return 0;
}
