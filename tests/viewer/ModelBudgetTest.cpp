/*
 * Checks the limits put on loading a model: the vertex and byte budget a reply must fit, and the
 * address space a loader process may use. The budget is tested first on bare counts, then by
 * reading a fixture through the loader. Shell scripts in temporary folders replace the loader
 * where a test needs a bad reply or a look at the limit the process runs under. Tests that expect
 * a refusal from a running loader also check that no child process is left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/LoaderReply.h"
#include "platform/Platform.h"
#include "support/LoaderReplies.h"
#include "support/TestSupport.h"
#include "viewer/Model.h"

namespace {

using testing_support::separateTriangles;

using namespace std::chrono_literals;
using testing_support::noChildLeft;
using testing_support::TemporaryFolder;

std::string fixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

TEST(ModelBudget, DefaultIsFortyMillionVerticesAndAQuarterOfPhysicalMemory) {
    const ModelBudget budget = defaultModelBudget();
    EXPECT_EQ(budget.vertices, 40000000u);
    // Worked out from pages times page size, so the expected budget fits whichever machine runs
    // the test.
    const std::size_t physical = static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) *
                                 static_cast<std::size_t>(sysconf(_SC_PAGE_SIZE));
    EXPECT_EQ(platform::physicalMemoryBytes(), physical);
    EXPECT_EQ(budget.bytes, physical / 4);
    // This is 4 GiB. The cast comes before the shift because 4 << 30 does not fit in a 32-bit int.
    EXPECT_EQ(kLoaderAddressSpaceLimit, std::size_t(4) << 30);
}

struct BudgetCase {
    std::string name;
    ReplyCounts counts;
    ModelBudget budget;
    bool fits;
};

class ModelOfCounts : public testing::TestWithParam<BudgetCase> {};

TEST_P(ModelOfCounts, FitsTheBudgetOrSaysWhyNot) {
    const BudgetCase& param = GetParam();
    // A vertex costs 88 bytes and an index 4, so 100 vertices and 300 indices need 8800 + 1200 =
    // 10000 bytes.
    EXPECT_EQ(modelBytes(param.counts), param.counts.vertices * 88 + param.counts.indices * 4);
    const std::string reason = overBudgetReason(param.counts, param.budget);
    EXPECT_EQ(reason.empty(), param.fits) << reason;
    // The reason must give both vertex counts whichever limit was broken, so OneByteOver has to
    // report them too.
    if (!param.fits) {
        EXPECT_NE(reason.find("too large"), std::string::npos) << reason;
        EXPECT_NE(reason.find(std::to_string(param.counts.vertices) + " vertices"),
                  std::string::npos)
            << reason;
        EXPECT_NE(
            reason.find("the budget is " + std::to_string(param.budget.vertices) + " vertices"),
            std::string::npos)
            << reason;
    }
}

// Each refused row breaks one limit only. OneVertexOver needs 10088 bytes, far below 1 << 30.
// OneByteOver is allowed 9999 bytes for 10000 but has vertices to spare. FortyOneMillionVertices
// needs about 3.8 GB out of 2^40 bytes, so the vertex limit alone refuses it. Meeting both limits
// exactly is allowed.
INSTANTIATE_TEST_SUITE_P(
    Counts, ModelOfCounts,
    testing::Values(BudgetCase{"AtTheVertexLimit", {1, 100, 300}, {100, 100 * 88 + 300 * 4}, true},
                    BudgetCase{"OneVertexOver", {1, 101, 300}, {100, 1 << 30}, false},
                    BudgetCase{"OneByteOver", {1, 100, 300}, {1000, 100 * 88 + 300 * 4 - 1}, false},
                    BudgetCase{"FortyOneMillionVertices",
                               {1, 41000000, 41000000},
                               {kMaxModelVertices, std::size_t(1) << 40},
                               false}),
    testing_support::CaseName());

TEST(ModelBudget, RealLoaderReplyOverALoweredBudgetIsRefusedWithItsCounts) {
    const std::string model = fixture("box_x10_to_30_binary.stl");
    const LoaderReply sent = testing_support::loaderReplyOf(model);
    ASSERT_TRUE(sent.loaded);
    // Counting the vertices of the real reply lets the budget be set one below that count, then
    // exactly at it, without a number tied to the fixture.
    std::size_t vertices = 0;
    for (const SceneMesh& mesh : sent.meshes) {
        vertices += mesh.positions.size();
    }
    ASSERT_GT(vertices, 3u);

    const ModelFile refused = readModelFile(model, 30s, ModelBudget{vertices - 1, 1 << 30});
    EXPECT_FALSE(refused.loaded);
    EXPECT_TRUE(refused.tooLarge);
    EXPECT_TRUE(refused.meshes.empty());
    EXPECT_NE(refused.error.find(std::to_string(vertices) + " vertices"), std::string::npos)
        << refused.error;
    EXPECT_TRUE(noChildLeft());

    const ModelFile accepted = readModelFile(model, 30s, ModelBudget{vertices, 1 << 30});
    EXPECT_TRUE(accepted.loaded) << accepted.error;
    EXPECT_FALSE(accepted.tooLarge);
}

// A stand-in loader: sends `header`, then a gigabyte of zeros, then leaves a mark. Stopped after
// the header, it never gets to the mark.
struct HostileLoader {
    // The script finds its files through the dirname of $0, so they stay beside it whatever the
    // working directory. It needs the execute permission to be launched as a program.
    explicit HostileLoader(const std::string& header) {
        folder.write("header.bin", header);
        program = folder.write("loader.sh",
                               "#!/bin/sh\ncat \"$(dirname \"$0\")/header.bin\"\n"
                               "head -c 1073741824 /dev/zero\n"
                               "touch \"$(dirname \"$0\")/finished\"\n");
        chmod(program.c_str(), 0700);
    }
    // Closing the reading end alone would make head fail, but the shell would still go on to touch
    // the mark. A missing mark therefore means that the shell itself was stopped.
    bool finished() const { return std::filesystem::exists(folder / "finished"); }

    TemporaryFolder folder;
    std::filesystem::path program;
};

struct HostileCase {
    std::string name;
    std::string header;
    bool tooLarge;
    std::string error;
};

// Starts from a valid one-mesh reply and overwrites its vertex count in place. The offsets depend
// on the layout encodeLoaderReply writes and must change with it.
std::string hugeCountHeader() {
    std::string bytes =
        encodeLoaderReply(LoaderReply{true, "", {separateTriangles(1)}}).message.substr(0, 25);
    // The one mesh claims 2^31 vertices.
    bytes[13] = 0;
    bytes[14] = 0;
    bytes[15] = 0;
    // Read lowest byte first, 00 00 00 80 is 0x80000000 = 2147483648, the number the
    // HugeVertexCount row looks for in the error.
    bytes[16] = static_cast<char>(0x80);
    return bytes;
}

class HostileReply : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileReply, IsRefusedFromItsHeaderAndTheLoaderIsStopped) {
    const HostileLoader loader(GetParam().header);
    const ModelFile file =
        readModelFileWith(loader.program.string(), "model.stl", 60s, defaultModelBudget());
    EXPECT_FALSE(file.loaded);
    EXPECT_EQ(file.tooLarge, GetParam().tooLarge);
    EXPECT_NE(file.error.find(GetParam().error), std::string::npos) << file.error;
    EXPECT_FALSE(loader.finished());
    EXPECT_TRUE(noChildLeft());
}

// Too many vertices sets tooLarge, while a reply that is not recognised at all counts as damaged
// and leaves it false.
INSTANTIATE_TEST_SUITE_P(
    Replies, HostileReply,
    testing::Values(HostileCase{"HugeVertexCount", hugeCountHeader(), true, "2147483648 vertices"},
                    HostileCase{"Garbage", "", false,
                                "the model loader's reply is damaged: not a loader reply"}),
    testing_support::CaseName());

TEST(LoaderProcess, RunsUnderTheLoaderAddressSpaceLimit) {
    TemporaryFolder folder;
    // ulimit -v prints KiB, so the 4 GiB limit is expected as 4194304 and a newline. The script
    // sends no reply, and the result of the read is ignored because only the limit file matters.
    const auto program =
        folder.write("loader.sh", "#!/bin/sh\nulimit -v > \"$(dirname \"$0\")/limit\"\n");
    chmod(program.c_str(), 0700);
    readModelFileWith(program.string(), "model.stl", 10s, defaultModelBudget());
    EXPECT_EQ(testing_support::readFile(folder / "limit"),
              std::to_string(kLoaderAddressSpaceLimit / 1024) + "\n");
}

// Signed, like the sizes in the table below, where -1 marks a file of unknown size.
constexpr std::int64_t kMiB = std::int64_t(1) << 20;

struct AddressSpaceCase {
    std::string name;
    std::vector<ModelFileSize> files;
    std::size_t limit;
};

class JobOfModelFiles : public testing::TestWithParam<AddressSpaceCase> {};

TEST_P(JobOfModelFiles, HasTheSmallAddressSpaceOnlyWhenEveryFileIsSmall) {
    EXPECT_EQ(addressSpaceLimitFor(GetParam().files), GetParam().limit);
}

constexpr std::size_t kSmall = kSmallModelAddressSpaceLimit;
constexpr std::size_t kFull = kLoaderAddressSpaceLimit;

// Small means up to and including 16 MiB for .stl, .obj and .ply, but 2 MiB for .3mf, with the
// case of the extension ignored. One file that is larger, of unknown size or of another kind gives
// the whole job the full limit. The name /m/stl has no dot, so it must not pass for an extension.
// An empty list also gets the full limit, although it holds no large file.
INSTANTIATE_TEST_SUITE_P(
    Files, JobOfModelFiles,
    testing::Values(
        AddressSpaceCase{"StlOf16MiB", {{"/m/a.stl", 16 * kMiB}}, kSmall},
        AddressSpaceCase{"StlJustPast16MiB", {{"/m/a.stl", 16 * kMiB + 1}}, kFull},
        AddressSpaceCase{"ExtensionInAnyCase", {{"/m/A.STL", kMiB}, {"/m/b.Obj", kMiB}}, kSmall},
        AddressSpaceCase{
            "ObjAndPlyOf16MiB", {{"/m/a.obj", 16 * kMiB}, {"/m/b.ply", 16 * kMiB}}, kSmall},
        AddressSpaceCase{"ThreeMfOf2MiB", {{"/m/a.3mf", 2 * kMiB}}, kSmall},
        AddressSpaceCase{"ThreeMfJustPast2MiB", {{"/m/a.3mf", 2 * kMiB + 1}}, kFull},
        AddressSpaceCase{"OneLargeAmongSmall",
                         {{"/m/a.stl", kMiB}, {"/m/b.stl", 64 * kMiB}, {"/m/c.stl", kMiB}},
                         kFull},
        AddressSpaceCase{"SizeUnknown", {{"/m/a.stl", kMiB}, {"/m/b.stl", -1}}, kFull},
        AddressSpaceCase{"AnotherKind", {{"/m/a.gltf", kMiB}}, kFull},
        AddressSpaceCase{"NoExtension", {{"/m/stl", 10}}, kFull},
        AddressSpaceCase{"NoFiles", {}, kFull}),
    testing_support::CaseName());

}  // namespace
