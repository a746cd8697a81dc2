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

TEST(LoaderProcess, SendsTheSameMeshesAsTheImporterGivesInProcess) {
    for (const char* name : {"tetrahedron_ascii.stl", "two_groups.obj", "green/cube.obj",
                             "shared/two_materials.obj"}) {
        const EncodedReply sent = testing_support::loaderOutputOf(fixture(name));
        const EncodedReply inProcess = encodeLoaderReply(readSceneFile(fixture(name)));
        EXPECT_EQ(sent.message, inProcess.message) << name;
        EXPECT_EQ(sent.bulk, inProcess.bulk) << name;
        EXPECT_FALSE(sent.bulk.empty()) << name;
        EXPECT_TRUE(decodeLoaderReply(sent).reply.loaded) << name;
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
