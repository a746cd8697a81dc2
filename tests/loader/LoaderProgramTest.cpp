#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "loader/LoaderReply.h"
#include "loader/SceneReading.h"
#include "platform/ChildProcess.h"
#include "support/LoaderReplies.h"

namespace {

using namespace std::chrono_literals;

std::string fixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

DecodedReply decode(const std::string& bytes) {
    return decodeLoaderReply(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(LoaderProcess, SendsTheSameMeshesAsTheImporterGivesInProcess) {
    for (const char* name : {"tetrahedron_ascii.stl", "two_groups.obj", "green/cube.obj",
                             "shared/two_materials.obj"}) {
        const platform::ChildOutcome outcome = platform::runChildProcess(
            testing_support::loaderProgram(), {fixture(name)}, 30s, 1 << 24);
        ASSERT_EQ(outcome.ending, platform::ChildEnding::Exited) << name;
        EXPECT_EQ(outcome.exitCode, 0) << name;
        EXPECT_EQ(outcome.output, encodeLoaderReply(readSceneFile(fixture(name)))) << name;
        EXPECT_TRUE(decode(outcome.output).reply.loaded) << name;
    }
}

TEST(LoaderProcess, ImporterErrorIsSentAsTheImportersString) {
    for (const std::string& path : {fixture("not_a_model.stl"), fixture("no_such_file.obj")}) {
        const LoaderReply inProcess = readSceneFile(path);
        EXPECT_FALSE(inProcess.loaded) << path;
        EXPECT_FALSE(inProcess.error.empty()) << path;
        const LoaderReply sent = testing_support::loaderReplyOf(path);
        EXPECT_FALSE(sent.loaded) << path;
        EXPECT_EQ(sent.error, inProcess.error) << path;
        EXPECT_TRUE(sent.meshes.empty()) << path;
    }
}

}  // namespace
