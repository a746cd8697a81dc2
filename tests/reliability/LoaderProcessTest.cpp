#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>

#include "platform/ChildProcess.h"
#include "support/LoaderReplies.h"
#include "support/TestSupport.h"
#include "viewer/LoaderRun.h"

namespace {

using namespace std::chrono_literals;
using testing_support::noChildLeft;
using testing_support::TemporaryFolder;

std::string fixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

TEST(LoaderProcess, ImporterErrorArrivesAsTheImportersString) {
    const ModelFile model = readModelFile(fixture("not_a_model.stl"));
    EXPECT_FALSE(model.loaded);
    EXPECT_EQ(model.error, testing_support::loaderReplyOf(fixture("not_a_model.stl")).error);
    EXPECT_FALSE(model.error.empty());
}

// An OBJ whose material file starts with a line the importer dereferences a null material for.
std::filesystem::path writeCrashingObj(const TemporaryFolder& folder) {
    folder.write("crash.mtl", "a 1.0\nnewmtl red\nKd 1 0 0\n");
    return folder.write("crash.obj",
                        "mtllib crash.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
}

TEST(LoaderProcess, ImporterCrashIsReportedWithItsSignalAndTheChildIsReaped) {
    TemporaryFolder folder;
    const ModelFile model = readModelFile(writeCrashingObj(folder).string());
    EXPECT_FALSE(model.loaded);
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_EQ(model.error,
              "the model loader crashed (signal 11, " + platform::signalName(SIGSEGV) + ")");
    EXPECT_TRUE(noChildLeft());
}

TEST(LoaderProcess, MaterialFileThatIsAFifoEndsInATimeOutWithinTheLimit) {
    TemporaryFolder folder;
    ASSERT_EQ(mkfifo((folder / "blocked.mtl").c_str(), 0600), 0);
    const auto model =
        folder.write("blocked.obj", "mtllib blocked.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const auto started = std::chrono::steady_clock::now();
    const ModelFile file = readModelFile(model.string(), 1500ms);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(file.loaded);
    EXPECT_EQ(file.error, "the model loader gave no answer within 1500 ms and was stopped");
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 10s);
    EXPECT_TRUE(noChildLeft());
}

TEST(LoaderProcess, DefaultLimitIsThirtySeconds) {
    EXPECT_EQ(kLoaderTimeLimit, 30s);
}

}  // namespace
