// The shipped MIME type definition and desktop entry, read by the desktop's own tools (GLib's
// gio, update-mime-database, update-desktop-database) from a home of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::runProgram;
using testing_support::TemporaryFolder;

// The desktop entry's file name without its .desktop ending; the entry is installed and looked up
// under it.
const char* const kAppId = "io.github.meshkeep.Meshkeep";

// A data home holding what an install puts under share/, with the system's data below it.
class DesktopHome : public ::testing::Test {
protected:
    // The data home points into the test's own folder, so the tools read what the test installed
    // there and leave the user's own data alone.
    std::vector<std::string> environment() const {
        // PATH may be unset, and a string must not be built from the null pointer that getenv then
        // returns.
        const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin";
        // The entry's TryExec names meshkeep: the desktop offers it only where that is found.
        return {"XDG_DATA_HOME=" + home.path().string(), "XDG_DATA_DIRS=/usr/share",
                "PATH=" + fs::path(MESHKEEP_PROGRAM_PATH).parent_path().string() + ":" + path};
    }

    std::string run(const std::string& program, const std::vector<std::string>& arguments) const {
        const testing_support::ProcessResult result =
            runProgram(program, home.path(), arguments, environment());
        // An EXPECT and not an ASSERT: an ASSERT returns without a value, which a method returning
        // a string cannot do. The output is handed back even after a failure.
        EXPECT_EQ(result.exitStatus, 0) << program << ": " << result.standardError;
        return result.standardOutput;
    }

    // The definition must lie in mime/packages before the tool runs, as the tool builds the
    // database in mime from the files there. Without that step gio would not know the types.
    void installMimeTypes() {
        fs::create_directories(home / "mime/packages");
        fs::copy_file(fs::path(MESHKEEP_SOURCE_DIR) / "data/meshkeep.mime.xml",
                      home / "mime/packages/meshkeep.xml");
        run("/usr/bin/update-mime-database", {(home / "mime").string()});
    }

    void installDesktopEntry() {
        const std::string entry = std::string(kAppId) + ".desktop";
        fs::create_directories(home / "applications");
        // Taken from the share folder beside the program's runtime folder, while the MIME
        // definition comes from the source tree.
        fs::copy_file(fs::path(MESHKEEP_RUNTIME_DIR) / "../share/applications" / entry,
                      home / "applications" / entry);
        // Writes the cache that maps types to entries, so it has to come after the copy.
        run("/usr/bin/update-desktop-database", {(home / "applications").string()});
    }

    std::string contentTypeOf(const fs::path& file) const {
        const std::string output =
            run("/usr/bin/gio", {"info", "-a", "standard::content-type", file.string()});
        const std::string key = "standard::content-type: ";
        const std::size_t found = output.find(key);
        if (found == std::string::npos) {
            // Returns the whole output in brackets, so that the failed comparison shows what gio
            // said.
            return "<none in: " + output + ">";
        }
        const std::size_t begin = found + key.size();
        // If no newline follows, find returns npos; the length is then far beyond the end and
        // substr stops at the end of the text.
        return output.substr(begin, output.find('\n', begin) - begin);
    }

    TemporaryFolder home;
    TemporaryFolder files;
};

// Of what `gio mime` says, the list of the applications registered for the type.
std::string registeredPart(const std::string& applications) {
    const std::string heading = "Registered applications:\n";
    const std::size_t begin = applications.find(heading);
    if (begin == std::string::npos) {
        return "";
    }
    const std::size_t end = applications.find("Recommended applications:", begin);
    // Without a second heading end is npos and the length is huge, so substr takes everything up
    // to the end.
    return applications.substr(begin + heading.size(), end - begin - heading.size());
}

struct TypedFile {
    const char* name;
    const char* content;
    const char* contentType;
};

// The word ply at the start of a text is not enough: it has to be a line of its own, ended by a
// newline alone or by a carriage return and a newline.
TEST_F(DesktopHome, OnlyTheHeaderLineOfAPlyMakesAFileAPly) {
    installMimeTypes();
    const TypedFile cases[] = {
        {"plywood.txt", "plywood is sold in sheets\n", "text/plain"},
        // Without an extension the content alone decides.
        {"plywood", "plywood is sold in sheets\n", "text/plain"},
        {"ply notes", "ply wood\n", "text/plain"},
        {"scan.ply", "ply\nformat ascii 1.0\nelement vertex 0\nend_header\n", "model/x-ply"},
        {"scan", "ply\nformat ascii 1.0\nelement vertex 0\nend_header\n", "model/x-ply"},
        {"scan from windows", "ply\r\nformat ascii 1.0\r\nelement vertex 0\r\nend_header\r\n",
         "model/x-ply"},
        {"binary scan", "ply\nformat binary_little_endian 1.0\nend_header\n\x01\x02",
         "model/x-ply"},
    };
    for (const TypedFile& file : cases) {
        // The file is written just before it is asked about, and its name is given on failure
        // because the cases share one assertion.
        EXPECT_EQ(contentTypeOf(files.write(file.name, file.content)), file.contentType)
            << file.name;
    }
}

TEST_F(DesktopHome, TheDesktopOffersMeshkeepForEveryModelTypeAndForObjFilesTypedAsTgif) {
    installMimeTypes();
    installDesktopEntry();
    // gio puts each application on a line of its own after a tab. Searching with the tab and the
    // newline matches the entry's whole name, not a part of a longer one.
    const std::string offered = std::string("\t") + kAppId + ".desktop\n";
    for (const char* type : {"model/stl", "model/obj", "application/x-tgif", "model/3mf",
                             "application/vnd.ms-3mfdocument", "model/x-ply"}) {
        const std::string applications = run("/usr/bin/gio", {"mime", type});
        EXPECT_NE(registeredPart(applications).find(offered), std::string::npos) << type << ":\n"
                                                                                 << applications;
    }
    // A type it cannot open is not claimed.
    EXPECT_EQ(registeredPart(run("/usr/bin/gio", {"mime", "image/png"})).find(offered),
              std::string::npos);
}

}  // namespace
