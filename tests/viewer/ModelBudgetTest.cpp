#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "platform/ChildProcess.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"
#include "viewer/ModelData.h"
#include "viewer/loader/LoaderMessage.h"
#include "viewer/loader/SceneReading.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TemporaryFolder;

std::string fixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

bool noChildLeft() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

ReplyHeader headerOf(const std::string& bytes) {
    return readReplyHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

SceneMesh triangles(std::size_t count) {
    SceneMesh mesh;
    for (std::size_t t = 0; t < count; ++t) {
        const float x = static_cast<float>(t);
        mesh.positions.insert(mesh.positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        mesh.faceSizes.push_back(3);
        const auto first = static_cast<std::uint32_t>(3 * t);
        mesh.faceIndices.insert(mesh.faceIndices.end(), {first, first + 1, first + 2});
    }
    return mesh;
}

TEST(ReplyHeader, CountsAreKnownOnceTheTableHasArrivedAndNotBefore) {
    LoaderReply reply;
    reply.loaded = true;
    SceneMesh quad = triangles(1);
    quad.positions.push_back({1, 1, 0});
    quad.faceSizes = {4};
    quad.faceIndices = {0, 1, 3, 2};
    reply.meshes = {triangles(2), SceneMesh(), quad};
    const std::string bytes = encodeLoaderReply(reply);
    // Fixed header, mesh count, and three entries of three counts.
    const std::size_t tableEnd = 9 + 4 + 3 * 12;
    for (std::size_t length = 0; length < tableEnd; ++length) {
        EXPECT_EQ(headerOf(bytes.substr(0, length)).state, HeaderState::Incomplete) << length;
    }
    for (const std::size_t length : {tableEnd, tableEnd + 1, bytes.size()}) {
        const ReplyHeader header = headerOf(bytes.substr(0, length));
        ASSERT_EQ(header.state, HeaderState::Complete) << length;
        EXPECT_TRUE(header.loaded);
        EXPECT_EQ(header.counts.meshes, 3u);
        EXPECT_EQ(header.counts.vertices, 6u + 0u + 4u);
        EXPECT_EQ(header.counts.indices, 6u + 0u + 4u);
    }

    LoaderReply failure;
    failure.error = "no such file";
    const ReplyHeader error = headerOf(encodeLoaderReply(failure).substr(0, 9));
    EXPECT_EQ(error.state, HeaderState::Complete);
    EXPECT_FALSE(error.loaded);
}

TEST(ReplyHeader, BytesThatAreNoReplyAreRefusedAfterTheFixedHeader) {
    const ReplyHeader garbage = headerOf(std::string(9, '\0'));
    EXPECT_EQ(garbage.state, HeaderState::Invalid);
    EXPECT_NE(garbage.problem.find("not a loader reply"), std::string::npos);
    EXPECT_EQ(headerOf(std::string(8, '\0')).state, HeaderState::Incomplete);

    std::string tooMany = encodeLoaderReply(LoaderReply{true, "", {triangles(1)}}).substr(0, 13);
    const std::uint32_t count = kMaxReplyMeshes + 1;
    for (int i = 0; i < 4; ++i) {
        tooMany[9 + i] = static_cast<char>(count >> (8 * i));
    }
    const ReplyHeader refused = headerOf(tooMany);
    EXPECT_EQ(refused.state, HeaderState::Invalid);
    EXPECT_NE(refused.problem.find("mesh count"), std::string::npos);
}

TEST(ModelBudget, DefaultIsFortyMillionVerticesAndAQuarterOfPhysicalMemory) {
    const ModelBudget budget = defaultModelBudget();
    EXPECT_EQ(budget.vertices, 40000000u);
    const std::size_t physical = static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) *
                                 static_cast<std::size_t>(sysconf(_SC_PAGE_SIZE));
    EXPECT_EQ(platform::physicalMemoryBytes(), physical);
    EXPECT_EQ(budget.bytes, physical / 4);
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
    EXPECT_EQ(modelBytes(param.counts), param.counts.vertices * 88 + param.counts.indices * 4);
    const std::string reason = overBudgetReason(param.counts, param.budget);
    EXPECT_EQ(reason.empty(), param.fits) << reason;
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
    const LoaderReply inProcess = readSceneFile(model);
    ASSERT_TRUE(inProcess.loaded);
    std::size_t vertices = 0;
    for (const SceneMesh& mesh : inProcess.meshes) {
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
    explicit HostileLoader(const std::string& header) {
        folder.write("header.bin", header);
        program = folder.write("loader.sh",
                               "#!/bin/sh\ncat \"$(dirname \"$0\")/header.bin\"\n"
                               "head -c 1073741824 /dev/zero\n"
                               "touch \"$(dirname \"$0\")/finished\"\n");
        chmod(program.c_str(), 0700);
    }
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

std::string hugeCountHeader() {
    std::string bytes = encodeLoaderReply(LoaderReply{true, "", {triangles(1)}}).substr(0, 25);
    // The one mesh claims 2^31 vertices.
    bytes[13] = 0;
    bytes[14] = 0;
    bytes[15] = 0;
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

INSTANTIATE_TEST_SUITE_P(
    Replies, HostileReply,
    testing::Values(HostileCase{"HugeVertexCount", hugeCountHeader(), true, "2147483648 vertices"},
                    HostileCase{"Garbage", "", false,
                                "the model loader's reply is damaged: not a loader reply"}),
    testing_support::CaseName());

TEST(ChildProcess, RefusingCheckEndsTheProgramAfterWhatItSaw) {
    std::size_t seen = 0;
    const platform::ChildOutcome outcome = platform::runChildProcess(
        "/bin/sh", {"-c", "yes"}, 30s, std::size_t(1) << 32, 0, [&seen](const std::string& output) {
            seen = output.size();
            return output.size() < 10;
        });
    EXPECT_EQ(outcome.ending, platform::ChildEnding::Refused);
    EXPECT_GE(seen, 10u);
    EXPECT_EQ(outcome.output.size(), seen);
    // One read's worth, not the whole output.
    EXPECT_LE(outcome.output.size(), std::size_t(4) << 20);
    EXPECT_TRUE(noChildLeft());
}

TEST(ChildProcess, AddressSpaceLimitHoldsInTheChild) {
    const platform::ChildOutcome limited = platform::runChildProcess(
        "/bin/sh", {"-c", "ulimit -v; ulimit -H -v"}, 5s, 1000, std::size_t(4) << 30);
    EXPECT_EQ(limited.ending, platform::ChildEnding::Exited) << limited.problem;
    EXPECT_EQ(limited.output, "4194304\n4194304\n");

    // Over the limit, an allocation fails inside the child.
    const platform::ChildOutcome starved = platform::runChildProcess(
        "/bin/sh", {"-c", "x=$(head -c 50000000 /dev/zero | tr '\\0' a); echo ${#x}"}, 30s, 1000,
        std::size_t(32) << 20);
    EXPECT_FALSE(starved.ending == platform::ChildEnding::Exited && starved.exitCode == 0 &&
                 starved.output == "50000000\n")
        << starved.output;
    EXPECT_TRUE(noChildLeft());
}

TEST(LoaderProcess, RunsUnderTheLoaderAddressSpaceLimit) {
    TemporaryFolder folder;
    const auto program =
        folder.write("loader.sh", "#!/bin/sh\nulimit -v > \"$(dirname \"$0\")/limit\"\n");
    chmod(program.c_str(), 0700);
    readModelFileWith(program.string(), "model.stl", 10s, defaultModelBudget());
    EXPECT_EQ(testing_support::readFile(folder / "limit"),
              std::to_string(kLoaderAddressSpaceLimit / 1024) + "\n");
}

}  // namespace
