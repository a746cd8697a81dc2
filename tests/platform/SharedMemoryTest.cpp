/*
 * Checks the handover of data through shared memory: a file is created, filled and sealed, and
 * then mapped for reading. Mapping is accepted only once the seals forbid shrinking, growing and
 * writing, so the tests try files with some of these missing, and an ordinary file. The remaining
 * tests cover an empty file and the moving of a mapping to another owner.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/SharedMemory.h"
#include "support/TemporaryFolder.h"
#include "support/TestSupport.h"

namespace {

using platform::ReadOnlyMapping;
using platform::SharedMemoryFile;

// A failed creation is reported here but the file is returned all the same, so the caller's next
// step fails as well.
SharedMemoryFile freshFile() {
    std::string problem;
    SharedMemoryFile file = SharedMemoryFile::create("shared-memory-test", problem);
    EXPECT_TRUE(file.isOpen()) << problem;
    return file;
}

bool fill(const SharedMemoryFile& file, const std::string& bytes) {
    std::string problem;
    // The callback gets the place to write to and must fill exactly the size announced in the
    // second argument.
    const bool filled = platform::fillAndSeal(
        file.descriptor(), bytes.size(),
        [&bytes](std::uint8_t* out) { std::memcpy(out, bytes.data(), bytes.size()); }, problem);
    EXPECT_TRUE(problem.empty()) << problem;
    return filled;
}

TEST(SharedMemory, FilledAndSealedBytesAreMappedAsWritten) {
    const SharedMemoryFile file = freshFile();
    const std::string bytes = "vertices and indices, once";
    ASSERT_TRUE(fill(file, bytes));
    ReadOnlyMapping mapping;
    std::string problem;
    ASSERT_TRUE(mapping.mapSealed(file.descriptor(), problem)) << problem;
    ASSERT_EQ(mapping.size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapping.data()), mapping.size()), bytes);

    // Sealed: neither the size nor a byte can change under the mapping.
    EXPECT_LT(write(file.descriptor(), "x", 1), 0);
    // The content is 26 bytes long, so 4 would shrink the file and 4096 would grow it. Each is
    // refused by a seal of its own.
    EXPECT_NE(ftruncate(file.descriptor(), 4), 0);
    EXPECT_NE(ftruncate(file.descriptor(), 4096), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapping.data()), mapping.size()), bytes);
}

TEST(SharedMemory, EmptySealedFileMapsToNothing) {
    const SharedMemoryFile file = freshFile();
    ASSERT_TRUE(fill(file, ""));
    ReadOnlyMapping mapping;
    std::string problem;
    EXPECT_TRUE(mapping.mapSealed(file.descriptor(), problem)) << problem;
    // mmap refuses a length of 0, so an empty file has to succeed without a real mapping.
    EXPECT_EQ(mapping.size(), 0u);
}

// Seals to place on the file before mapping, as the bits of F_ADD_SEALS; 0 stands for placing
// none.
struct SealCase {
    std::string name;
    int seals;
};

class PartlySealed : public testing::TestWithParam<SealCase> {};

TEST_P(PartlySealed, IsNotMapped) {
    const SharedMemoryFile file = freshFile();
    // Four bytes are written so that the file is not empty, which is a case that may succeed
    // without anything to map.
    ASSERT_EQ(write(file.descriptor(), "abcd", 4), 4);
    if (GetParam().seals != 0) {
        ASSERT_EQ(fcntl(file.descriptor(), F_ADD_SEALS, GetParam().seals), 0);
    }
    ReadOnlyMapping mapping;
    std::string problem;
    EXPECT_FALSE(mapping.mapSealed(file.descriptor(), problem));
    EXPECT_EQ(problem, "the shared memory is not sealed");
    // A refused file must leave the mapping empty, not half set up.
    EXPECT_EQ(mapping.data(), nullptr);
}

// Each row lacks at least one of the needed seals. The last two miss a single one: writing in the
// one, growing in the other.
INSTANTIATE_TEST_SUITE_P(Seals, PartlySealed,
                         testing::Values(SealCase{"None", 0}, SealCase{"ShrinkOnly", F_SEAL_SHRINK},
                                         SealCase{"SizeButNotWrites", F_SEAL_SHRINK | F_SEAL_GROW},
                                         SealCase{"WritesButNotGrowth",
                                                  F_SEAL_SHRINK | F_SEAL_WRITE}),
                         testing_support::CaseName());

TEST(SharedMemory, OrdinaryFileIsNotMapped) {
    const testing_support::TemporaryFolder folder;
    const auto path = folder.write("plain.bin", "abcd");
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // The wrapper takes any descriptor, so telling memory from a file on disk is left to
    // mapSealed.
    const SharedMemoryFile file(descriptor);
    ReadOnlyMapping mapping;
    std::string problem;
    EXPECT_FALSE(mapping.mapSealed(file.descriptor(), problem));
    EXPECT_NE(problem.find("not shared memory"), std::string::npos) << problem;
}

TEST(SharedMemory, MappingMovesWithItsOwner) {
    const SharedMemoryFile file = freshFile();
    ASSERT_TRUE(fill(file, "moved"));
    ReadOnlyMapping first;
    std::string problem;
    ASSERT_TRUE(first.mapSealed(file.descriptor(), problem));
    const std::uint8_t* data = first.data();
    ReadOnlyMapping second = std::move(first);
    // The source must let go of the address, or two owners would hold the same mapping.
    EXPECT_EQ(first.data(), nullptr);
    // The same address as before shows that the mapping was handed over and not made anew.
    EXPECT_EQ(second.data(), data);
    EXPECT_EQ(second.size(), 5u);
}

}  // namespace
