/*
 * Checks that a TemporaryFolder makes a uniquely named folder when constructed, below the system's
 * temporary folder or a given parent, and removes it with its contents when its scope ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TemporaryFolder;

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

TEST(TemporaryFolder, IsAFreshFolderBelowTheSystemsTemporaryFolder) {
    TemporaryFolder first;
    // Both folders exist at once, so their names have to differ.
    TemporaryFolder second;
    EXPECT_TRUE(fs::is_directory(first.path()));
    EXPECT_EQ(first.path().parent_path(), fs::temp_directory_path());
    EXPECT_TRUE(startsWith(first.path().filename().string(), "meshkeep-test-"));
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(fs::is_empty(first.path()));
}

// The benchmarks' scratch folders sit below a parent of their choice that may not exist yet.
TEST(TemporaryFolder, BelowAMissingParentMakesTheParentAndTakesThePrefix) {
    TemporaryFolder outer;
    const fs::path parent = outer / "scratch" / "deeper";
    TemporaryFolder scratch(parent, "meshkeep-bench-lists");
    EXPECT_EQ(scratch.path().parent_path(), parent);
    EXPECT_TRUE(fs::is_directory(scratch.path()));
    EXPECT_TRUE(startsWith(scratch.path().filename().string(), "meshkeep-bench-lists-"));
}

TEST(TemporaryFolder, IsRemovedWithItsFilesEvenWhenMadeUnwritable) {
    // Declared outside the block so that the path is still known once the folder object is gone.
    std::optional<fs::path> removed;
    {
        TemporaryFolder folder;
        removed = folder.path();
        const fs::path written = folder.write("a/b/c.txt", "content");
        EXPECT_EQ(written, folder / "a/b/c.txt");
        EXPECT_EQ(fs::file_size(written), 7u);
        // On POSIX systems an ordinary user cannot delete entries from a folder without write
        // permission on it, so the destructor has to restore that permission before it removes the
        // files.
        fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(fs::exists(*removed));
}

}  // namespace
