/*
 * Checks which paths the bounded file reader accepts, what result it reports for each, and what it
 * leaves in the caller's string. Each table case builds its own entry in a fresh temporary folder,
 * and a shared test body reads it once and compares result and contents. A separate test covers
 * FIFOs, where the refusal has to come without the FIFO being opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/FileReading.h"
#include "support/TestSupport.h"
#include "support/WatchedFifo.h"

namespace fs = std::filesystem;

namespace {

using platform::FileReading;
using testing_support::TemporaryFolder;
using testing_support::WatchedFifo;

struct ReadingCase {
    const char* name;
    // Puts what is read at the path it returns, in `folder`.
    std::function<fs::path(const TemporaryFolder& folder)> place;
    std::size_t byteLimit;
    FileReading result;
    std::string contents;
};

class RegularFileReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(RegularFileReading, ReadsRegularFilesWithinTheBoundAndNothingElse) {
    const TemporaryFolder folder;
    const fs::path path = GetParam().place(folder);
    // The non-empty start value shows that the reader replaces or clears the string: the refused
    // cases expect an empty one and would fail if the old text survived.
    std::string contents = "left from before";
    EXPECT_EQ(platform::readRegularFileWithin(path.string(), GetParam().byteLimit, contents),
              GetParam().result);
    EXPECT_EQ(contents, GetParam().contents);
}

fs::path sixBytes(const TemporaryFolder& folder) {
    return folder.write("six.txt", "abcdef");
}

// The bound is inclusive: six bytes pass with a limit of 6 and are TooLarge with 5, and an empty
// file passes with a limit of 0. A path below a regular file counts as Absent, like a missing
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegularFileReading,
    testing::Values(
        ReadingCase{"WithinTheBound", sixBytes, 6, FileReading::Read, "abcdef"},
        ReadingCase{"OneByteOverTheBound", sixBytes, 5, FileReading::TooLarge, ""},
        ReadingCase{"Empty", [](const TemporaryFolder& f) { return f.write("empty", ""); }, 0,
                    FileReading::Read, ""},
        ReadingCase{"ThroughALink",
                    [](const TemporaryFolder& f) {
                        fs::create_symlink(sixBytes(f), f / "link");
                        return f / "link";
                    },
                    100, FileReading::Read, "abcdef"},
        ReadingCase{"NothingThere", [](const TemporaryFolder& f) { return f / "none"; }, 100,
                    FileReading::Absent, ""},
        ReadingCase{"BelowAFile", [](const TemporaryFolder& f) { return sixBytes(f) / "below"; },
                    100, FileReading::Absent, ""},
        ReadingCase{"AFolder", [](const TemporaryFolder& f) { return f.path(); }, 100,
                    FileReading::NotRegularFile, ""},
        ReadingCase{"ADevice", [](const TemporaryFolder&) { return fs::path("/dev/zero"); }, 100,
                    FileReading::NotRegularFile, ""}),
    testing_support::CaseName());

TEST(RegularFileReading, AFifoOrALinkToOneIsRefusedWithoutBeingOpened) {
    const TemporaryFolder folder;
    const WatchedFifo fifo(folder / "fifo");
    fs::create_symlink(fifo.path(), folder / "link");
    for (const fs::path& path : {fifo.path(), folder / "link"}) {
        std::string contents;
        EXPECT_EQ(platform::readRegularFileWithin(path.string(), 100, contents),
                  FileReading::NotRegularFile)
            << path;
        EXPECT_FALSE(platform::readRegularFile(path.string(), contents)) << path;
    }
    // Checked after both paths went through both readers, so an open by one of the four calls is
    // enough to fail.
    EXPECT_FALSE(fifo.opened());
}

}  // namespace
