#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "platform/ChildProcess.h"
#include "support/TestSupport.h"
#include "viewer/ModelData.h"
#include "viewer/loader/LoaderMessage.h"
#include "viewer/loader/SceneReading.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CapturedStream;
using testing_support::TemporaryFolder;

std::string fixture(const std::string& name) {
    return std::string(MESHKEEP_FIXTURES_DIR) + "/viewer/" + name;
}

DecodedReply decode(const std::string& bytes) {
    return decodeLoaderReply(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// No child of this process is left unreaped.
bool noChildLeft() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

LoaderReply twoMeshReply() {
    LoaderReply reply;
    reply.loaded = true;
    SceneMesh full;
    full.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    full.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}};
    full.texCoords = {{0, 0}, {1, 0}, {0, 1}, {0.25f, 0.75f}};
    full.tangents = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    full.bitangents = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 2, 0}};
    full.faceSizes = {3, 1, 4};
    full.faceIndices = {0, 1, 2, 3, 0, 1, 3, 2};
    full.texturePaths[0] = {"wood.png", "Bob's \"grain\".jpg"};
    full.texturePaths[3] = {"ambient/occlusion.png"};
    SceneMesh bare;
    bare.positions = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    bare.faceSizes = {3};
    bare.faceIndices = {2, 1, 0};
    // The same mesh used by two nodes arrives twice.
    reply.meshes = {full, bare, full, SceneMesh()};
    return reply;
}

void expectSameMesh(const SceneMesh& actual, const SceneMesh& expected) {
    EXPECT_EQ(actual.positions, expected.positions);
    EXPECT_EQ(actual.normals, expected.normals);
    EXPECT_EQ(actual.texCoords, expected.texCoords);
    EXPECT_EQ(actual.tangents, expected.tangents);
    EXPECT_EQ(actual.bitangents, expected.bitangents);
    EXPECT_EQ(actual.faceSizes, expected.faceSizes);
    EXPECT_EQ(actual.faceIndices, expected.faceIndices);
    EXPECT_EQ(actual.texturePaths, expected.texturePaths);
}

TEST(LoaderMessage, ReplyComesBackAsSentWithEveryAttributeAndTexture) {
    const LoaderReply sent = twoMeshReply();
    const DecodedReply received = decode(encodeLoaderReply(sent));
    ASSERT_TRUE(received.valid) << received.problem;
    ASSERT_TRUE(received.reply.loaded);
    ASSERT_EQ(received.reply.meshes.size(), sent.meshes.size());
    for (size_t m = 0; m < sent.meshes.size(); ++m) {
        expectSameMesh(received.reply.meshes[m], sent.meshes[m]);
    }

    LoaderReply failure;
    failure.error = "OBJ: vertex index out of range";
    const DecodedReply error = decode(encodeLoaderReply(failure));
    ASSERT_TRUE(error.valid) << error.problem;
    EXPECT_FALSE(error.reply.loaded);
    EXPECT_EQ(error.reply.error, failure.error);
}

TEST(LoaderMessage, EveryCutShortReplyIsRefused) {
    const std::string whole = encodeLoaderReply(twoMeshReply());
    for (size_t length = 0; length < whole.size(); ++length) {
        const DecodedReply received = decode(whole.substr(0, length));
        EXPECT_FALSE(received.valid) << "cut at " << length;
        EXPECT_FALSE(received.problem.empty());
        EXPECT_TRUE(received.reply.meshes.empty());
    }
}

void putU32(std::string& bytes, size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
    }
}

// A reply with one triangle: header 9 bytes, mesh count at 9, then the counts: vertices at 13,
// faces at 17, face indices at 21; flags at 25, positions from 26, first face size at 62, its
// indices from 66.
std::string oneTriangle() {
    LoaderReply reply;
    reply.loaded = true;
    SceneMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.faceSizes = {3};
    mesh.faceIndices = {0, 1, 2};
    reply.meshes = {mesh};
    return encodeLoaderReply(reply);
}

struct DamageCase {
    std::string name;
    std::function<void(std::string&)> damage;
    std::string problem;
};

class DamagedLoaderReply : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedLoaderReply, IsRefusedWithItsReason) {
    std::string bytes = oneTriangle();
    ASSERT_TRUE(decode(bytes).valid);
    GetParam().damage(bytes);
    const DecodedReply received = decode(bytes);
    EXPECT_FALSE(received.valid);
    EXPECT_NE(received.problem.find(GetParam().problem), std::string::npos) << received.problem;
    EXPECT_TRUE(received.reply.meshes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedLoaderReply,
    testing::Values(
        DamageCase{"WrongMagic", [](std::string& b) { b[0] = 'X'; }, "not a loader reply"},
        DamageCase{"OtherVersion", [](std::string& b) { putU32(b, 4, 7); }, "version 7"},
        DamageCase{"UnknownKind", [](std::string& b) { b[8] = 2; }, "unknown reply kind"},
        DamageCase{"MeshCountBeyondTheBytes", [](std::string& b) { putU32(b, 9, 0xFFFFFFFFu); },
                   "mesh count"},
        DamageCase{"VertexCountBeyondTheBytes", [](std::string& b) { putU32(b, 13, 0x40000000u); },
                   "vertex count"},
        DamageCase{"UnknownAttributeFlag", [](std::string& b) { b[25] = 0x10; }, "attribute flags"},
        DamageCase{"AttributeFlagWithoutItsData", [](std::string& b) { b[25] = 1; }, "truncated"},
        DamageCase{"FaceCountBeyondTheBytes", [](std::string& b) { putU32(b, 17, 1000000); },
                   "face count"},
        DamageCase{"FaceSizeBeyondTheBytes", [](std::string& b) { putU32(b, 62, 0x7FFFFFFFu); },
                   "face size"},
        DamageCase{"IndexPastTheVertices", [](std::string& b) { putU32(b, 70, 3); },
                   "face index 3 of 3 vertices"},
        DamageCase{"HugeIndex", [](std::string& b) { putU32(b, 66, 0xFFFFFFFFu); },
                   "face index 4294967295"},
        DamageCase{"MeshCountOverTheLimit",
                   [](std::string& b) { putU32(b, 9, kMaxReplyMeshes + 1); }, "exceeds the limit"},
        DamageCase{"FaceIndexCountBeyondTheBytes",
                   [](std::string& b) { putU32(b, 21, 0x7FFFFFFFu); }, "face index count"},
        DamageCase{"FacesHoldMoreIndicesThanAnnounced", [](std::string& b) { putU32(b, 21, 2); },
                   "more indices than the 2 announced"},
        DamageCase{"FacesHoldFewerIndicesThanAnnounced", [](std::string& b) { putU32(b, 21, 4); },
                   "faces hold 3 indices, not the 4 announced"},
        DamageCase{"TextureCountBeyondTheBytes",
                   [](std::string& b) { putU32(b, b.size() - 4, 1000); }, "texture count"},
        DamageCase{"BytesAfterTheReply", [](std::string& b) { b += "junk"; },
                   "4 bytes after the reply"}),
    testing_support::CaseName());

TEST(LoaderProcess, SendsTheSameMeshesAsTheImporterGivesInProcess) {
    for (const char* name : {"tetrahedron_ascii.stl", "two_groups.obj", "green/cube.obj",
                             "shared/two_materials.obj"}) {
        const platform::ChildOutcome outcome =
            platform::runChildProcess(loaderProgramPath(), {fixture(name)}, 30s, 1 << 24);
        ASSERT_EQ(outcome.ending, platform::ChildEnding::Exited) << name;
        EXPECT_EQ(outcome.exitCode, 0) << name;
        EXPECT_EQ(outcome.output, encodeLoaderReply(readSceneFile(fixture(name)))) << name;
        EXPECT_TRUE(decode(outcome.output).reply.loaded) << name;
    }
}

TEST(LoaderProcess, ImporterErrorArrivesAsTheImportersString) {
    const ModelFile model = readModelFile(fixture("not_a_model.stl"));
    EXPECT_FALSE(model.loaded);
    EXPECT_EQ(model.error, readSceneFile(fixture("not_a_model.stl")).error);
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

struct ChildCase {
    std::string name;
    std::vector<std::string> arguments;
    std::chrono::milliseconds limit;
    size_t outputLimit;
    platform::ChildEnding ending;
    int exitCodeOrSignal;
    std::string output;
};

class ChildProcessRun : public testing::TestWithParam<ChildCase> {};

TEST_P(ChildProcessRun, EndsAsExpectedAndIsReaped) {
    const ChildCase& param = GetParam();
    const platform::ChildOutcome outcome =
        platform::runChildProcess("/bin/sh", param.arguments, param.limit, param.outputLimit);
    EXPECT_EQ(outcome.ending, param.ending) << outcome.problem;
    if (param.ending == platform::ChildEnding::Exited) {
        EXPECT_EQ(outcome.exitCode, param.exitCodeOrSignal);
    } else if (param.ending == platform::ChildEnding::Signalled) {
        EXPECT_EQ(outcome.signal, param.exitCodeOrSignal);
    }
    if (param.ending == platform::ChildEnding::OutputTooLarge) {
        EXPECT_LE(outcome.output.size(), param.outputLimit);
    } else {
        EXPECT_EQ(outcome.output, param.output);
    }
    EXPECT_TRUE(noChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Children, ChildProcessRun,
    testing::Values(
        // Arguments reach the program as they are: no shell splits or expands them.
        ChildCase{"ArgumentsArriveUnchanged",
                  {"-c", "printf '%s|' \"$@\"", "sh", "a b", "Bob's; $(x)", "*"},
                  5s,
                  1000,
                  platform::ChildEnding::Exited,
                  0,
                  "a b|Bob's; $(x)|*|"},
        ChildCase{"ExitStatus",
                  {"-c", "printf out; exit 3"},
                  5s,
                  1000,
                  platform::ChildEnding::Exited,
                  3,
                  "out"},
        ChildCase{"StandardInputIsEmpty",
                  {"-c", "cat; printf done"},
                  5s,
                  1000,
                  platform::ChildEnding::Exited,
                  0,
                  "done"},
        ChildCase{"OnlyTheStandardDescriptorsAreInherited",
                  {"-c", "ls /proc/self/fd | wc -l | tr -d ' '"},
                  5s,
                  1000,
                  platform::ChildEnding::Exited,
                  0,
                  "4\n"},
        ChildCase{"Signal",
                  {"-c", "kill -SEGV $$"},
                  5s,
                  1000,
                  platform::ChildEnding::Signalled,
                  SIGSEGV,
                  ""},
        ChildCase{"Hang",
                  {"-c", "printf early; sleep 30"},
                  300ms,
                  1000,
                  platform::ChildEnding::TimedOut,
                  0,
                  "early"},
        ChildCase{"HangAfterClosingItsOutput",
                  {"-c", "exec >&-; sleep 30"},
                  300ms,
                  1000,
                  platform::ChildEnding::TimedOut,
                  0,
                  ""},
        ChildCase{"TooMuchOutput",
                  {"-c", "yes"},
                  5s,
                  100000,
                  platform::ChildEnding::OutputTooLarge,
                  0,
                  ""}),
    testing_support::CaseName());

TEST(ChildProcess, MissingProgramIsReportedNotRun) {
    const platform::ChildOutcome outcome =
        platform::runChildProcess("/nonexistent/meshkeep-loader", {"x.stl"}, 5s, 1000);
    EXPECT_EQ(outcome.ending, platform::ChildEnding::NotStarted);
    EXPECT_NE(outcome.problem.find("/nonexistent/meshkeep-loader"), std::string::npos);
    EXPECT_TRUE(noChildLeft());
}

}  // namespace
