/*
 * Runs the real loader program as a child process and decodes what it sends, so tests can compare
 * with it. A full load answers in two parts, a message on its output and bulk data in shared
 * memory, while measuring answers on the output alone. Failed checks are non-fatal, so a value is
 * still returned after one.
 */
#include "support/LoaderReplies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"

namespace testing_support {

std::string loaderProgram() {
    return std::string(MESHKEEP_RUNTIME_DIR) + "/meshkeep-loader";
}

EncodedReply loaderOutputOf(const std::string& modelPath) {
    std::string problem;
    const platform::SharedMemoryFile memory =
        platform::SharedMemoryFile::create("loader-test", problem);
    EXPECT_TRUE(memory.isOpen()) << problem;
    const platform::ChildOutcome outcome =
        platform::runChildProcess(loaderProgram(), {modelPath}, std::chrono::seconds(30),
                                  std::size_t(1) << 24, 0, {}, memory.descriptor());
    EXPECT_EQ(outcome.ending, platform::ChildEnding::Exited)
        << modelPath << ": " << outcome.problem;
    EXPECT_EQ(outcome.exitCode, 0) << modelPath;
    platform::ReadOnlyMapping bulk;
    // The memory is mapped only after the child has ended, when its writing is over.
    EXPECT_TRUE(bulk.mapSealed(memory.descriptor(), problem)) << modelPath << ": " << problem;
    // Copies the mapped bytes into a string, since the mapping ends with this function.
    return EncodedReply{outcome.output,
                        std::string(reinterpret_cast<const char*>(bulk.data()), bulk.size())};
}

LoaderReply loaderReplyOf(const std::string& modelPath) {
    DecodedReply decoded = decodeLoaderReply(loaderOutputOf(modelPath));
    EXPECT_TRUE(decoded.valid) << modelPath << ": " << decoded.problem;
    return std::move(decoded.reply);
}

MeasuredFacts loaderFactsOf(const std::string& modelPath) {
    // No shared memory descriptor is passed here: the facts come back whole in the output.
    const platform::ChildOutcome outcome = platform::runChildProcess(
        loaderProgram(), {"--facts", modelPath}, std::chrono::seconds(30), std::size_t(1) << 16);
    EXPECT_EQ(outcome.ending, platform::ChildEnding::Exited)
        << modelPath << ": " << outcome.problem;
    EXPECT_EQ(outcome.exitCode, 0) << modelPath;
    DecodedFacts decoded = decodeFactsReply(outcome.output);
    EXPECT_TRUE(decoded.valid) << modelPath << ": " << decoded.problem;
    return decoded.facts;
}

SceneMesh separateTriangles(std::size_t count) {
    SceneMesh mesh;
    // Triangle 2 gets the corners (2,0,0), (3,0,0), (2,1,0) and the indices 6, 7, 8. Neighbours
    // touch at a point, but each keeps its own three positions, so no index is shared.
    for (std::size_t t = 0; t < count; ++t) {
        const float x = static_cast<float>(t);
        mesh.positions.insert(mesh.positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        mesh.faceSizes.push_back(3);
        const auto first = static_cast<std::uint32_t>(3 * t);
        mesh.faceIndices.insert(mesh.faceIndices.end(), {first, first + 1, first + 2});
    }
    return mesh;
}

}  // namespace testing_support
