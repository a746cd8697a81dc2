/*
 * Compares what the loader program sends with what readSceneFile() gives in this process, for
 * models and for failures. With --facts one run takes several files and writes a stream of frames,
 * which must agree with the facts of a run for each file alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/LoaderReply.h"
#include "loader/SceneReading.h"
#include "platform/ChildProcess.h"
#include "support/LoaderReplies.h"
#include "support/ModelFiles.h"
#include "support/TemporaryFolder.h"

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
        // Equal bytes mean equal meshes, textures and counts, without comparing them field by
        // field.
        EXPECT_EQ(sent.message, inProcess.message) << name;
        EXPECT_EQ(sent.bulk, inProcess.bulk) << name;
        // Two empty replies would be equal as well.
        EXPECT_FALSE(sent.bulk.empty()) << name;
        EXPECT_TRUE(decodeLoaderReply(sent).reply.loaded) << name;
    }
}

TEST(LoaderProcess, ImporterErrorIsSentAsTheImportersString) {
    // One file exists but holds no model, the other does not exist.
    for (const std::string& path : {fixture("not_a_model.stl"), fixture("no_such_file.obj")}) {
        const LoaderReply inProcess = readSceneFile(path);
        EXPECT_FALSE(inProcess.loaded) << path;
        // Checked first, since two empty errors would match below.
        EXPECT_FALSE(inProcess.error.empty()) << path;
        const LoaderReply sent = testing_support::loaderReplyOf(path);
        EXPECT_FALSE(sent.loaded) << path;
        EXPECT_EQ(sent.error, inProcess.error) << path;
        EXPECT_TRUE(sent.meshes.empty()) << path;
    }
}

TEST(LoaderProcess, MeasuresSeveralFilesInTurnWithOneFramedReplyEach) {
    const testing_support::TemporaryFolder folder;
    const std::string box = (folder.path() / "box.stl").string();
    testing_support::writeBytes(
        box, testing_support::binaryStl(testing_support::boxCorners({0, 0, 0}, {5, 6, 7})));
    // A file that cannot be read between two that can: the one after it is measured still.
    const std::vector<std::string> files = {fixture("tetrahedron_ascii.stl"),
                                            fixture("no_such_file.obj"), box,
                                            fixture("two_groups.obj")};
    std::vector<std::string> arguments = {"--facts"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const platform::ChildOutcome outcome = platform::runChildProcess(
        testing_support::loaderProgram(), arguments, 30s, std::size_t(1) << 18);
    // The exit code means something only if the child ended by exiting.
    ASSERT_EQ(outcome.ending, platform::ChildEnding::Exited) << outcome.problem;
    // A file that cannot be read is reported in its own frame and does not change the exit code.
    EXPECT_EQ(outcome.exitCode, 0);

    FactsStreamReader reader(files.size());
    const std::vector<MeasuredFacts> read = reader.readNew(outcome.output);
    EXPECT_FALSE(reader.damaged()) << reader.problem();
    // Guards the fixed indices and the loop below.
    ASSERT_EQ(read.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Each file's facts are those the one-file form sends for it.
        const MeasuredFacts alone = testing_support::loaderFactsOf(files[i]);
        EXPECT_EQ(encodeFactsReply(read[i]), encodeFactsReply(alone)) << files[i];
    }
    EXPECT_FALSE(read[1].measured);
    EXPECT_FALSE(read[1].problem.empty());
    EXPECT_TRUE(read[2].measured);
    // Whole numbers this small are exact as floats, so the size needs no tolerance.
    EXPECT_EQ(read[2].size, glm::dvec3(5, 6, 7));
}

}  // namespace
