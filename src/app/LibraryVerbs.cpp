// The command line's verbs on a library: each opens the library as the window does, runs the
// window's own library calls and tells the outcome in lines, without touching the display.
#include "app/LibraryVerbs.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>

#include "app/CheckedLibrariesFile.h"
#include "app/ConfigFiles.h"
#include "app/IniReader.h"
#include "database/DatabaseCalls.h"
#include "import/LibraryRescan.h"
#include "import/RunSTLGrab.h"
#include "lists/FileArrangement.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "lists/TagEditingWindows.h"
#include "platform/Platform.h"
#include "text/TextConversions.h"
#include "work/LibraryMeasuring.h"

namespace {

// Exit statuses of the verbs. kUsageError is given before the library is opened, so a status of 2
// means no library was touched; kFailed covers everything that goes wrong once the arguments have
// been understood.
constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

const char* const kImportUsage = "meshkeep import LIBRARY FOLDER";
const char* const kRescanUsage = "meshkeep rescan LIBRARY";
// The second line is indented by 21 blanks, the width of "Usage: meshkeep find ", so that the
// options line up below LIBRARY when usageError puts "Usage: " in front.
const char* const kFindUsage =
    "meshkeep find LIBRARY [--tag TAG]... [--any] [--exclude TAG]... [--name TEXT]\n"
    "                     [--fits XxYxZ] [--missing] [--duplicates] [--json]";
const char* const kTagUsage = "meshkeep tag LIBRARY TAG FILE...";
const char* const kUntagUsage = "meshkeep untag LIBRARY TAG FILE...";
const char* const kRenameTagUsage = "meshkeep rename-tag LIBRARY OLD NEW";

// The results, on the standard output the program was given. The library code writes its
// console lines to std::cout as it goes; while a verb runs they go to standard error, so that
// standard output holds the results alone.
class VerbOutput {
public:
    // Both members take std::cout's buffer while it is still the real one; the body then points
    // std::cout at standard error's. From here on results_ alone writes to standard output.
    VerbOutput() : results_(std::cout.rdbuf()), consoleBuffer_(std::cout.rdbuf()) {
        std::cout.rdbuf(std::cerr.rdbuf());
    }
    // The lines are flushed first, then std::cout gets its own buffer back; without that, whatever
    // the program prints to std::cout after the verb would still go to standard error.
    ~VerbOutput() {
        results_.flush();
        std::cout.rdbuf(consoleBuffer_);
    }
    // A copy would put the buffer back a second time, and while the other object was still in use.
    VerbOutput(const VerbOutput&) = delete;
    VerbOutput& operator=(const VerbOutput&) = delete;

    // Ends the line without flushing; the destructor flushes once at the end, which keeps a find
    // over many files quick.
    void result(const std::string& line) { results_ << line << '\n'; }
    void results(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            result(line);
        }
    }

private:
    std::ostream results_;
    std::streambuf* consoleBuffer_;
};

void errorLine(const std::string& text) {
    std::cerr << "meshkeep: " << text << std::endl;
}

// Hands back the status so that a verb can leave with "return usageError(...)".
int usageError(const std::string& problem, const char* usage) {
    errorLine(problem);
    std::cerr << "Usage: " << usage << std::endl;
    return kUsageError;
}

// Tells the last operation's failure, if any: "The library is busy …" for a library another
// program held locked for longer than the wait, else `context` and the reason.
bool toldFailure(const std::string& context) {
    // An empty text means the last operation did not fail. Ask right after the library call in
    // question, since a later call has an outcome of its own.
    const std::string text = libraryFailureText(context);
    if (text.empty()) {
        return false;
    }
    errorLine(text);
    return true;
}

// The location the library stores for the path `path` given on the command line: absolute,
// without "." and ".." pieces or a separator at the end, as an import stores its files.
std::string storedLocationOf(const std::string& path) {
    // The error_code form does not throw; if no absolute path can be made, the path is used as it
    // was typed.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = path;
    }
    // Works on the text alone: the file need not exist and symbolic links are not followed.
    // "/models/parts/../cubes/" becomes "/models/cubes/", and the loop then takes off the last
    // "/". The size test keeps the root "/" from becoming empty.
    std::string location = absolute.lexically_normal().string();
    while (location.size() > 1 && location.back() == '/') {
        location.pop_back();
    }
    return location;
}

// The arguments of a verb: those before "--" that begin with "-" are options, with the values
// the options in `valued` take; the others are operands.
struct VerbArguments {
    std::vector<std::string> operands;
    // Option and value in the order given, repeats included; a flag has an empty value.
    std::vector<std::pair<std::string, std::string>> options;
    // Empty when the arguments could be split. Otherwise operands and options hold just what came
    // before the faulty argument, so callers look here first.
    std::string problem;
};

// Goes through the arguments once, sorting each into operands or options, and stops at the first
// problem. Options may stand before, between or after the operands. An option and its value are
// two arguments: "--name=cube" matches no known option and is a problem.
VerbArguments splitArguments(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& flags,
                             const std::vector<std::string>& valued) {
    VerbArguments split;
    bool optionsEnded = false;
    // Starts at 1 because arguments[0] is the verb itself.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // A lone "-" and an empty argument count as operands. After "--" everything does, which is
        // how a file named "-part.stl" can be given.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            split.operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (std::find(flags.begin(), flags.end(), argument) != flags.end()) {
            split.options.emplace_back(argument, std::string());
        } else if (std::find(valued.begin(), valued.end(), argument) != valued.end()) {
            if (index + 1 == arguments.size()) {
                split.problem = "the option '" + argument + "' needs a value";
                return split;
            }
            // The next argument is the value whatever it looks like, so "--tag --any" asks for a
            // tag named "--any". The increment makes the loop pass over it, and the test above
            // ensures that it exists.
            split.options.emplace_back(argument, arguments[++index]);
        } else {
            split.problem = "unknown option '" + argument + "'";
            return split;
        }
    }
    return split;
}

// The logs and the damage checks already passed are the window's, read once a verb's arguments
// are known to be right.
std::unique_ptr<CheckedLibrariesFile> checkedLibraries;

void useWindowsConfiguration() {
    IniReader config;
    loadConfiguration(standardConfigPlaces(), config);
    checkedLibraries = std::make_unique<CheckedLibrariesFile>(CheckedLibrariesFile::userFile());
    // databaseCalls gets a plain pointer while checkedLibraries stays the owner, so the pointer
    // has to be cleared before the object goes; runLibraryVerb does both.
    databaseCalls->checkedLibraries = checkedLibraries.get();
}

// Whether the library at `path` opens for the verb: an existing library only, or (`mayCreate`)
// a new one made where no file is. A file of another program's tables is never taken over.
bool openedLibrary(const std::string& path, bool mayCreate, VerbOutput& output) {
    // Comes before the library calls below, so that they already find the logs and the passed
    // damage checks in place.
    useWindowsConfiguration();
    std::error_code error;
    // With an error_code, a path that cannot be looked up counts as not existing instead of
    // throwing.
    const bool exists = std::filesystem::exists(path, error);
    if (!exists) {
        if (!mayCreate) {
            errorLine(path + ": no such library");
            return false;
        }
        // Nonzero means failure. toldFailure gives the reason where one is known; the plain line
        // below makes sure that the user is told something in any case.
        if (databaseCalls->openDatabase(path) != 0) {
            if (!toldFailure("The library could not be created: ")) {
                errorLine(path + ": the library could not be created");
            }
            return false;
        }
        // Reached by import alone, the one verb that passes mayCreate as true.
        output.result("Created the library " + textForDisplay(path));
        return true;
    }
    // Turns away a folder or a device before any library call is made on the path. A symbolic link
    // to a library file passes, as the test follows links.
    if (!std::filesystem::is_regular_file(path, error)) {
        errorLine(path + ": not a library file");
        return false;
    }
    // The answer means something only if the file could be read, so the failure is asked about
    // before `foreign` is looked at.
    const bool foreign = databaseCalls->holdsOnlyForeignTables(path);
    if (toldFailure("The library could not be read: ")) {
        return false;
    }
    if (foreign) {
        errorLine(path + ": holds another program's tables, not a library");
        return false;
    }
    if (databaseCalls->openExistingDatabase(path) != 0) {
        if (!toldFailure("The library could not be opened: ")) {
            errorLine(path + ": the library could not be opened");
        }
        return false;
    }
    return true;
}

// The files of the library without facts that are still in place, measured now by the
// window's loader, one at a time, as the window's background measuring would: a library kept
// from the shell then knows its files' sizes and fingerprints, so that a later rescan
// recognises the files moved meanwhile. How many were measured.
std::size_t measureUnmeasuredFiles() {
    // Without a place to keep facts, measuring would be wasted work.
    if (!databaseCalls->factsKept()) {
        return 0;
    }
    std::vector<ModelFactsRow> rows;
    for (const FileFactsState& file : databaseCalls->filesWithFactsState()) {
        std::int64_t size = 0;
        std::int64_t modified = 0;
        // The order matters: a file that has facts is skipped without a look at the disk, and one
        // whose size and time cannot be read is skipped without being measured.
        if (file.hasFacts || !platform::fileSizeAndTime(file.location, size, modified)) {
            continue;
        }
        // The size and time stored below were read before measuring. A file rewritten in the
        // meantime thus keeps its earlier stamp in the library, which no longer agrees with the
        // file on disk.
        ModelFactsRow row = measureFileNow(loaderProgramPath(), file.location);
        row.fileUid = file.fileUid;
        row.fileSize = size;
        row.fileTime = modified;
        rows.push_back(std::move(row));
    }
    // All rows are written in one call after the last file is measured, so stopping the program
    // earlier leaves none of them stored.
    return rows.empty() ? 0 : databaseCalls->writeModelFacts(rows);
}

// Checks the arguments and the folder, opens or creates the library, imports, tells the summary
// and then measures the files that have no facts yet.
int importVerb(const std::vector<std::string>& arguments, VerbOutput& output) {
    const VerbArguments split = splitArguments(arguments, {}, {});
    if (!split.problem.empty() || split.operands.size() != 2) {
        return usageError(
            split.problem.empty() ? "import takes a library and a folder" : split.problem,
            kImportUsage);
    }
    const std::string folder = storedLocationOf(split.operands[1]);
    std::error_code error;
    // The folder is checked here and for UTF-8 below before openedLibrary is called, because that
    // call may create the library: a mistyped folder must not leave a new, empty library behind.
    if (!std::filesystem::is_directory(folder, error)) {
        errorLine(split.operands[1] + ": no such folder");
        return kFailed;
    }
    if (!isValidUtf8(folder)) {
        errorLine(folderNotUtf8Text(folder));
        return kFailed;
    }
    if (!openedLibrary(split.operands[0], true, output)) {
        return kFailed;
    }
    RunSTLGrab import;
    import.run(utf8ToWide(folder));
    if (toldFailure("Import failed, nothing was added: ")) {
        return kFailed;
    }
    output.result(importSummaryText(import.lastSummary()));
    output.results(skippedPathLines(import.lastSummary()));
    // Comes after the results, since the files are in the library by now. Measuring adds facts to
    // them and has no say in the verb's status.
    measureUnmeasuredFiles();
    return kSucceeded;
}

// Never creates a library: with mayCreate false, a path where nothing exists is an error.
int rescanVerb(const std::vector<std::string>& arguments, VerbOutput& output) {
    const VerbArguments split = splitArguments(arguments, {}, {});
    if (!split.problem.empty() || split.operands.size() != 1) {
        return usageError(split.problem.empty() ? "rescan takes a library" : split.problem,
                          kRescanUsage);
    }
    if (!openedLibrary(split.operands[0], false, output)) {
        return kFailed;
    }
    // Files the window had not measured yet are measured first, while they are in place.
    measureUnmeasuredFiles();
    // The rescan is handed the function that fingerprints a file, and calls on it for the files it
    // has to recognise.
    LibraryRescan rescan(fingerprintMeasuredNow);
    const RescanOutcome outcome = rescan.run();
    if (toldFailure("Rescan failed, the library was left as it was: ")) {
        return kFailed;
    }
    // Catches a rescan that did not finish although no library call left a failure to tell, so
    // that it is not reported as a success.
    if (outcome != RescanOutcome::Finished) {
        errorLine("Rescan failed, the library was left as it was.");
        return kFailed;
    }
    output.result(rescanSummaryText(rescan.lastSummary()));
    output.results(skippedPathLines(rescan.lastSummary().skipped));
    return kSucceeded;
}

// A file as one line of JSON: its name, location and tags, and its measured facts (null when
// it was not measured). Bytes that are not UTF-8 become U+FFFD.
std::string jsonLine(const FileEntry& file, const std::vector<std::string>& tags,
                     const FileFacts* facts) {
    // ordered_json keeps the keys in the order they are set here. An unmeasured file gives, for
    // example, {"name":"cube.stl","location":"/m/cube.stl","tags":["box"],"facts":null}.
    nlohmann::ordered_json line;
    line["name"] = file.first;
    line["location"] = file.second;
    line["tags"] = tags;
    if (facts == nullptr) {
        line["facts"] = nullptr;
    } else {
        nlohmann::ordered_json measured;
        measured["sizeX"] = facts->sizeX;
        measured["sizeY"] = facts->sizeY;
        measured["sizeZ"] = facts->sizeZ;
        // Triangles and volume can be absent even in a measured file; they are then null, and the
        // keys stay, so that each measured file has the same set.
        measured["triangles"] =
            facts->triangles ? nlohmann::ordered_json(*facts->triangles) : nullptr;
        measured["volume"] = facts->volume ? nlohmann::ordered_json(*facts->volume) : nullptr;
        line["facts"] = measured;
    }
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The files of `files` whose FileUID `keep` answers true for, in their order.
void keepFiles(FileList& files, const std::function<bool(const FileEntry&)>& keep) {
    // remove_if drops what its test is true for, hence the negated `keep`; the files that stay
    // keep their order.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&keep](const FileEntry& file) { return !keep(file); }),
                files.end());
}

std::unordered_set<std::int64_t> fileUidsOf(const FileList& files) {
    std::unordered_set<std::int64_t> uids;
    for (const FileEntry& file : files) {
        uids.insert(file.fileUid);
    }
    return uids;
}

// Reads the options, takes the files that match the tags, then narrows that list step by step by
// missing, duplicates, name and size. The conditions therefore add up: a file is printed only if
// it meets every one given.
int findVerb(const std::vector<std::string>& arguments, VerbOutput& output) {
    const VerbArguments split =
        splitArguments(arguments, {"--any", "--missing", "--duplicates", "--json"},
                       {"--tag", "--exclude", "--name", "--fits"});
    if (!split.problem.empty() || split.operands.size() != 1) {
        return usageError(split.problem.empty() ? "find takes one library" : split.problem,
                          kFindUsage);
    }
    std::vector<std::string> included;
    std::vector<std::string> excluded;
    // Holds for all the --tag options together, wherever --any stands among them.
    TagMatch match = TagMatch::All;
    // Unset means that no --name was given. If it is given more than once the last one counts, as
    // with --fits, while --tag and --exclude add up.
    std::optional<std::string> lowerName;
    std::optional<BuildVolume> volume;
    bool missingOnly = false;
    bool duplicatesOnly = false;
    bool json = false;
    for (const auto& [option, value] : split.options) {
        if (option == "--tag") {
            included.push_back(value);
        } else if (option == "--exclude") {
            excluded.push_back(value);
        } else if (option == "--any") {
            match = TagMatch::Any;
        } else if (option == "--name") {
            // Lowered once here, as the same text is compared with the name of each file further
            // down.
            lowerName = toLower(value);
        } else if (option == "--fits") {
            // Parsed before the library is opened, so that a bad size is a usage error.
            const FitsInText fits = parseFitsIn(value);
            if (fits.kind != FitsInText::Kind::Sizes) {
                return usageError(
                    "--fits takes sizes in millimetres such as 220x220x250, not '" + value + "'",
                    kFindUsage);
            }
            volume = fits.volume;
        } else if (option == "--missing") {
            missingOnly = true;
        } else if (option == "--duplicates") {
            duplicatesOnly = true;
        } else {
            // Can only be --json, because splitArguments lets no option through that is not in its
            // two lists. A new option needs its own branch above this one.
            json = true;
        }
    }
    if (!openedLibrary(split.operands[0], false, output)) {
        return kFailed;
    }
    FileList files = databaseCalls->getFilesMatchingTags(included, match, excluded);
    if (toldFailure(kLibraryReadFailure)) {
        return kFailed;
    }
    if (missingOnly) {
        const std::vector<std::int64_t> missing = databaseCalls->getMissingFileUids();
        if (toldFailure(kLibraryReadFailure)) {
            return kFailed;
        }
        // A set, so that each file's test does not search the whole list of missing files.
        const std::unordered_set<std::int64_t> missingUids(missing.begin(), missing.end());
        keepFiles(files, [&missingUids](const FileEntry& file) {
            return missingUids.count(file.fileUid) > 0;
        });
    }
    if (duplicatesOnly) {
        // In the groups' order, each group's files together, as Show Duplicates lists them.
        FileList grouped = databaseCalls->getDuplicateFiles().files;
        if (toldFailure(kLibraryReadFailure)) {
            return kFailed;
        }
        // The groups come from the whole library and are cut down to the files that passed so far.
        // If two files are duplicates and just one carries the wanted tag, that one is printed
        // alone.
        const std::unordered_set<std::int64_t> passed = fileUidsOf(files);
        keepFiles(grouped,
                  [&passed](const FileEntry& file) { return passed.count(file.fileUid) > 0; });
        files = std::move(grouped);
    }
    if (lowerName) {
        keepFiles(files, [&lowerName](const FileEntry& file) {
            return nameHoldsFilter(file.first, *lowerName);
        });
    }
    FactsByFileUID facts;
    // The facts are read only when sizes are compared or printed.
    if (volume || json) {
        facts = databaseCalls->getFileFacts();
        if (toldFailure(kLibraryReadFailure)) {
            return kFailed;
        }
    }
    if (volume) {
        arrangeFiles(files, facts, FileSorting(), volume);
    }
    for (const FileEntry& file : files) {
        if (!json) {
            // The location goes out exactly as stored, not through textForDisplay, so that it can
            // be passed on to tag or untag as a FILE.
            output.result(file.second);
            continue;
        }
        const std::vector<std::string> tags = databaseCalls->getTagsForFile(file.second);
        // Lines for earlier files may already be out when this read fails; the status, not the
        // output, tells whether the list is complete.
        if (toldFailure(kLibraryReadFailure)) {
            return kFailed;
        }
        // facts.find gives null for a file that was not measured, which jsonLine writes as null
        // facts.
        output.result(jsonLine(file, tags, facts.find(file.fileUid)));
    }
    // Finding no file is a success as well: there are then simply no lines.
    return kSucceeded;
}

// The stored locations of the FILE arguments, each once, in their order.
std::vector<std::string> locationsOf(std::vector<std::string>::const_iterator first,
                                     std::vector<std::string>::const_iterator last) {
    std::vector<std::string> locations;
    for (auto path = first; path != last; ++path) {
        std::string location = storedLocationOf(*path);
        // Compared after being brought to the stored form, so "cube.stl" and "./cube.stl" count as
        // one file.
        if (std::find(locations.begin(), locations.end(), location) == locations.end()) {
            locations.push_back(std::move(location));
        }
    }
    return locations;
}

// The problem of `location` for a change of the tag `tag`, as `problemOf` tells it (empty: none);
// a file not in the library is always one. Nothing when the library could not be read.
std::optional<std::vector<std::string>> fileProblems(
    const std::vector<std::string>& locations,
    const std::function<std::string(const std::string& location)>& problemOf) {
    // Collects the problems of all files instead of stopping at the first, so that the user can
    // mend them in one go.
    std::vector<std::string> problems;
    for (const std::string& location : locations) {
        // An empty FileUID stands for a file the library does not have; the failure test comes
        // next so that an unreadable library is not mistaken for that.
        const bool inLibrary = !databaseCalls->getFileUID(location).empty();
        if (toldFailure(kLibraryReadFailure)) {
            return std::nullopt;
        }
        const std::string problem = inLibrary ? problemOf(location) : "not in the library";
        // problemOf may have read the library too. If that read failed, its text rests on missing
        // data and is dropped, even where toldFailure has nothing to tell.
        if (databaseCalls->lastOutcome() != LibraryOutcome::Done) {
            toldFailure(kLibraryReadFailure);
            return std::nullopt;
        }
        if (!problem.empty()) {
            problems.push_back(textForDisplay(location) + ": " + problem);
        }
    }
    return problems;
}

// Tells the files' problems; true when there were any (nothing is then changed).
bool toldFileProblems(const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) {
        errorLine(problem);
    }
    if (!problems.empty()) {
        errorLine("nothing was changed");
    }
    return !problems.empty();
}

// Compares the names exactly, upper and lower case included.
bool carries(const std::vector<std::string>& tags, const std::string& tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// tag and untag: LIBRARY TAG FILE...; the change is made to every file or to none.
int tagChangeVerb(const std::vector<std::string>& arguments, VerbOutput& output, bool adding) {
    const char* usage = adding ? kTagUsage : kUntagUsage;
    const VerbArguments split = splitArguments(arguments, {}, {});
    // At least three operands: the library, the tag and one file. arguments[0] is the verb as
    // typed, so the message suits both tag and untag.
    if (!split.problem.empty() || split.operands.size() < 3) {
        return usageError(split.problem.empty() ? arguments[0] + " takes a library, a tag and files"
                                                : split.problem,
                          usage);
    }
    std::string tag = split.operands[1];
    // A new tag's name goes through typedTagName, which may change or refuse it. One made of
    // blanks alone becomes empty without that call and gets the plain message below. For untag the
    // name is taken as given, since it has to equal a tag the file already carries.
    if (adding) {
        std::string problem;
        tag = tag.find_first_not_of(' ') == std::string::npos ? std::string()
                                                              : typedTagName(tag, problem);
        if (tag.empty()) {
            return usageError(problem.empty() ? "the tag name is empty" : problem, usage);
        }
    }
    const std::vector<std::string> locations =
        locationsOf(split.operands.begin() + 2, split.operands.end());
    if (!openedLibrary(split.operands[0], false, output)) {
        return kFailed;
    }
    // When adding, being in the library is all that is asked of a file. When removing, the first
    // test looks among all its tags and the second among the hand-made ones, so a tag that passes
    // the first and not the second is a folder tag.
    const std::optional<std::vector<std::string>> problems =
        fileProblems(locations, [adding, &tag](const std::string& location) {
            if (adding) {
                return std::string();
            }
            if (!carries(databaseCalls->getTagsForFile(location), tag)) {
                return "does not carry the tag " + textForDisplay(tag);
            }
            if (!carries(databaseCalls->handMadeTagsOf({location}), tag)) {
                return textForDisplay(tag) +
                       " is a folder tag of this file: it comes from its folder and cannot be "
                       "removed";
            }
            return std::string();
        });
    // Without a value the failure has already been told, and the test must come first because
    // *problems may not be read then.
    if (!problems || toldFileProblems(*problems)) {
        return kFailed;
    }
    const int written = adding ? databaseCalls->saveFileTagsOfLocations(utf8ToWide(tag), locations)
                               : databaseCalls->removeHandMadeTags({tag}, locations);
    if (toldFailure(adding ? "Tags not saved: " : "Tags not removed: ")) {
        return kFailed;
    }
    if (written != 0) {
        errorLine(adding ? "Failed to save tags" : "Failed to remove tags");
        return kFailed;
    }
    // When adding, a file that already carried the tag gets its line too, as that was not looked
    // up.
    for (const std::string& location : locations) {
        output.result(textForDisplay(location) + (adding ? ": tagged " : ": untagged ") +
                      textForDisplay(tag));
    }
    return kSucceeded;
}

// Like untagVerb, gives tagChangeVerb the two-parameter shape that the verb table calls.
int tagVerb(const std::vector<std::string>& arguments, VerbOutput& output) {
    return tagChangeVerb(arguments, output, true);
}

int untagVerb(const std::vector<std::string>& arguments, VerbOutput& output) {
    return tagChangeVerb(arguments, output, false);
}

int renameTagVerb(const std::vector<std::string>& arguments, VerbOutput& output) {
    const VerbArguments split = splitArguments(arguments, {}, {});
    if (!split.problem.empty() || split.operands.size() != 3) {
        return usageError(
            split.problem.empty() ? "rename-tag takes a library and two tag names" : split.problem,
            kRenameTagUsage);
    }
    const std::string& from = split.operands[1];
    std::string problem;
    // The new name is treated like one for the tag verb; the old one stays as typed, because it
    // has to match an existing tag.
    const std::string to = split.operands[2].find_first_not_of(' ') == std::string::npos
                               ? std::string()
                               : typedTagName(split.operands[2], problem);
    if (to.empty()) {
        return usageError(problem.empty() ? "the new tag name is empty" : problem, kRenameTagUsage);
    }
    if (!openedLibrary(split.operands[0], false, output)) {
        return kFailed;
    }
    const bool exists = databaseCalls->tagExists(from);
    // Found out before the rename, since afterwards a tag named `to` exists either way. If `from`
    // does not exist, && skips the second look-up, so the failure test below still sees the first
    // one's outcome.
    const bool merging = exists && to != from && databaseCalls->tagExists(to);
    if (toldFailure(kLibraryReadFailure)) {
        return kFailed;
    }
    if (!exists) {
        errorLine("no tag is named " + textForDisplay(from));
        return kFailed;
    }
    // Comes after the test that the tag exists, so renaming an unknown tag to itself is still an
    // error.
    if (to == from) {
        output.result(textForDisplay(from) + ": unchanged");
        return kSucceeded;
    }
    const int renamed = databaseCalls->renameTag(from, to);
    if (toldFailure("The tag could not be renamed: ")) {
        return kFailed;
    }
    if (renamed != 0) {
        errorLine("The tag could not be renamed.");
        return kFailed;
    }
    output.result((merging ? "Merged " : "Renamed ") + textForDisplay(from) +
                  (merging ? " into " : " to ") + textForDisplay(to));
    return kSucceeded;
}

// A word of the command line and the function that carries it out; `run` returns the program's
// exit status.
struct LibraryVerb {
    const char* name;
    int (*run)(const std::vector<std::string>& arguments, VerbOutput& output);
};

// Both isLibraryVerb and runLibraryVerb go by this table, so a new verb needs one entry here, plus
// its line in kLibraryVerbsUsage, which is kept by hand.
const LibraryVerb kLibraryVerbs[] = {
    {"import", importVerb}, {"rescan", rescanVerb}, {"find", findVerb},
    {"tag", tagVerb},       {"untag", untagVerb},   {"rename-tag", renameTagVerb},
};

}  // namespace

const char* const kLibraryVerbsUsage =
    "  meshkeep import LIBRARY FOLDER\n"
    "  meshkeep rescan LIBRARY\n"
    "  meshkeep find LIBRARY [--tag TAG]... [--any] [--exclude TAG]... [--name TEXT]\n"
    "                [--fits XxYxZ] [--missing] [--duplicates] [--json]\n"
    "  meshkeep tag LIBRARY TAG FILE...\n"
    "  meshkeep untag LIBRARY TAG FILE...\n"
    "  meshkeep rename-tag LIBRARY OLD NEW\n";

// Lets the caller find out whether a word is a verb before it calls runLibraryVerb.
bool isLibraryVerb(const std::string& word) {
    return std::any_of(std::begin(kLibraryVerbs), std::end(kLibraryVerbs),
                       [&word](const LibraryVerb& verb) { return word == verb.name; });
}

// `arguments` must begin with a word for which isLibraryVerb is true: the entry found is used
// without a test for the end of the table.
int runLibraryVerb(const std::vector<std::string>& arguments) {
    const auto verb =
        std::find_if(std::begin(kLibraryVerbs), std::end(kLibraryVerbs),
                     [&arguments](const LibraryVerb& known) { return arguments[0] == known.name; });
    // Lives until the function returns, so the results are flushed and std::cout is restored after
    // the verb and the clean-up below.
    VerbOutput output;
    const int status = verb->run(arguments, output);
    // The pointer is cleared before its object is destroyed, so that databaseCalls does not keep
    // one to freed memory. After a usage error neither was set, and both lines change nothing.
    databaseCalls->checkedLibraries = nullptr;
    checkedLibraries.reset();
    return status;
}
