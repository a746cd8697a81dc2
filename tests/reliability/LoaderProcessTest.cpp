/*
 * Checks what the caller of readModelFile gets when the model loader, a separate process, fails,
 * crashes, hangs or sends a reply that breaks the rules. Each failure has to come back as an
 * unloaded ModelFile with a readable error, and the tests that crash, stall or replace the loader
 * also require that no child process remains. The last test covers the good path, comparing meshes
 * built on arrival with meshes left in shared memory and built later.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>

#include "platform/ChildProcess.h"
#include "support/LoaderReplies.h"
#include "support/TestSupport.h"
#include "viewer/Model.h"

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
    // Two empty strings would satisfy the comparison above, so the error must also have some text.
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
    // A child that has died but was not waited for remains as a zombie, so the crash must also be
    // collected.
    EXPECT_TRUE(noChildLeft());
}

TEST(LoaderProcess, MaterialFileThatIsAFifoEndsInATimeOutWithinTheLimit) {
    TemporaryFolder folder;
    // Opening a FIFO for reading blocks until a writer opens it. Nobody writes here, so a loader
    // that opens the material file hangs until it is stopped.
    ASSERT_EQ(mkfifo((folder / "blocked.mtl").c_str(), 0600), 0);
    const auto model =
        folder.write("blocked.obj", "mtllib blocked.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const auto started = std::chrono::steady_clock::now();
    const ModelFile file = readModelFile(model.string(), 1500ms);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(file.loaded);
    EXPECT_EQ(file.error, "the model loader gave no answer within 1500 ms and was stopped");
    // The lower bound shows that the limit was waited out. The upper bound leaves room for
    // stopping the child, yet lies below the default of 30 seconds, so ignoring the argument would
    // fail.
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 10s);
    EXPECT_TRUE(noChildLeft());
}

TEST(LoaderProcess, DefaultLimitIsThirtySeconds) {
    EXPECT_EQ(kLoaderTimeLimit, 30s);
}

// A stand-in loader that sends a whole reply for one triangle but leaves its mesh data in the
// shared memory unsealed, so that it could still change them after they were checked.
TEST(LoaderProcess, MeshDataLeftUnsealedAreRefused) {
    TemporaryFolder folder;
    // The reply is encoded by the regular encoder, so its content gives no cause for refusal and
    // the missing seal is what remains.
    const EncodedReply reply =
        encodeLoaderReply(LoaderReply{true, "", {testing_support::separateTriangles(1)}});
    folder.write("message.bin", reply.message);
    folder.write("bulk.bin", reply.bulk);
    // The script sends the mesh data to descriptor 3 and then the message to standard output. It
    // ignores its arguments, so model.stl need not exist.
    const auto program =
        folder.write("loader.sh",
                     "#!/bin/sh\nhere=\"$(dirname \"$0\")\"\ncat \"$here/bulk.bin\" >&3\n"
                     "cat \"$here/message.bin\"\n");
    chmod(program.c_str(), 0700);
    const ModelFile model =
        readModelFileWith(program.string(), "model.stl", 10s, defaultModelBudget());
    EXPECT_FALSE(model.loaded);
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_EQ(model.error, "the model loader's reply is damaged: the shared memory is not sealed");
    EXPECT_TRUE(noChildLeft());
}

// The real loader's mesh data arrive sealed and checked, in the viewer's form.
TEST(LoaderProcess, RealLoaderMeshDataArriveSealedAndAreBuiltOnce) {
    const ModelFile built = readModelFile(fixture("tetrahedron_ascii.stl"));
    ASSERT_TRUE(built.loaded) << built.error;
    ASSERT_FALSE(built.meshes.empty());
    EXPECT_FALSE(built.received);
    // The same file is read again, but its meshes stay in shared memory: meshes is empty and
    // received holds views of the data.
    const ModelFile kept =
        readModelFileWith(loaderProgramPath(), fixture("tetrahedron_ascii.stl"), kLoaderTimeLimit,
                          defaultModelBudget(), startViewFitRadius(kShippedViewerAspect),
                          MeshDelivery::InSharedMemory);
    ASSERT_TRUE(kept.loaded) << kept.error;
    EXPECT_TRUE(kept.meshes.empty());
    ASSERT_TRUE(kept.received);
    ASSERT_EQ(kept.received->view.meshes.size(), built.meshes.size());
    for (std::size_t m = 0; m < built.meshes.size(); ++m) {
        const MeshView& mesh = kept.received->view.meshes[m];
        // The views hold data not yet in the viewer's form; building them with the frame from the
        // same reply must give exactly the vertices of the first read.
        const MeshData rebuilt = buildMeshData(mesh, kept.frame);
        EXPECT_EQ(rebuilt.indices, built.meshes[m].indices);
        ASSERT_EQ(rebuilt.vertices.size(), built.meshes[m].vertices.size());
        for (std::size_t v = 0; v < rebuilt.vertices.size(); ++v) {
            EXPECT_EQ(rebuilt.vertices[v].position, built.meshes[m].vertices[v].position);
            EXPECT_EQ(rebuilt.vertices[v].normal, built.meshes[m].vertices[v].normal);
        }
        // The positions must point into the received block itself rather than into a copy, so a
        // view must not be used after that memory is gone.
        const auto* start = reinterpret_cast<const std::uint8_t*>(mesh.positions);
        EXPECT_GE(start, kept.received->bulk.data());
        EXPECT_LT(start, kept.received->bulk.data() + kept.received->bulk.size());
    }
}

}  // namespace
