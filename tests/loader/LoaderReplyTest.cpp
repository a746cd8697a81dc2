/*
 * Checks the two-part encoding of a loader's reply: a message with the header, counts and
 * materials, and a separate block of mesh data that the reader takes from shared memory. Replies
 * are built, encoded, and then decoded whole, viewed in place or read only as far as the header.
 * The tests then cut or overwrite bytes and expect a refusal with a fitting reason and no meshes.
 * The damage cases write at fixed offsets into the reply from oneTriangle(), so a change to the
 * format or to that mesh means working out their offsets and sizes again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "loader/LoaderReply.h"
#include "support/LoaderReplies.h"
#include "support/TestSupport.h"

namespace {

using testing_support::separateTriangles;

DecodedReply decode(const EncodedReply& encoded) {
    return decodeLoaderReply(encoded);
}

ReplyHeader headerOf(const std::string& bytes) {
    return readReplyHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Gives four meshes: a full one, one with only positions and faces, the full one again and an
// empty one. The full mesh has faces of 3, 1 and 4 corners, hence 8 indices over 4 vertices. Its
// last normal, tangent and colour differ from the others, so a lost or shifted last element shows
// up.
LoaderReply twoMeshReply() {
    LoaderReply reply;
    reply.loaded = true;
    SceneMesh full;
    full.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    full.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}};
    full.texCoords = {{0, 0}, {1, 0}, {0, 1}, {0.25f, 0.75f}};
    full.tangents = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    full.bitangents = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 2, 0}};
    full.colors = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}, {1, 2, 3, 4}};
    full.faceSizes = {3, 1, 4};
    full.faceIndices = {0, 1, 2, 3, 0, 1, 3, 2};
    full.texturePaths[0] = {"wood.png", "Bob's \"grain\".jpg"};
    full.texturePaths[3] = {"ambient/occlusion.png"};
    full.diffuseColor = glm::vec3(0.8f, 0.2f, 0.125f);
    // The explicit length of 6 keeps the byte after the embedded NUL, where a plain C string would
    // end.
    full.diffuseImage =
        EmbeddedImage{"/3D/Textures/logo.png", std::string("\x89PNG\0\x01", 6), true};
    SceneMesh bare;
    bare.positions = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    bare.faceSizes = {3};
    bare.faceIndices = {2, 1, 0};
    // The same mesh used by two nodes arrives twice.
    reply.meshes = {full, bare, full, SceneMesh()};
    return reply;
}

// Compares field by field so that a failure names the attribute; a field added to SceneMesh goes
// unchecked until it gets a line here.
void expectSameMesh(const SceneMesh& actual, const SceneMesh& expected) {
    EXPECT_EQ(actual.positions, expected.positions);
    EXPECT_EQ(actual.normals, expected.normals);
    EXPECT_EQ(actual.texCoords, expected.texCoords);
    EXPECT_EQ(actual.tangents, expected.tangents);
    EXPECT_EQ(actual.bitangents, expected.bitangents);
    EXPECT_EQ(actual.colors, expected.colors);
    EXPECT_EQ(actual.faceSizes, expected.faceSizes);
    EXPECT_EQ(actual.faceIndices, expected.faceIndices);
    EXPECT_EQ(actual.texturePaths, expected.texturePaths);
    EXPECT_EQ(actual.diffuseColor, expected.diffuseColor);
    EXPECT_EQ(actual.diffuseImage, expected.diffuseImage);
}

TEST(LoaderReply, ReplyComesBackAsSentWithEveryAttributeAndTexture) {
    const LoaderReply sent = twoMeshReply();
    const DecodedReply received = decode(encodeLoaderReply(sent));
    ASSERT_TRUE(received.valid) << received.problem;
    ASSERT_TRUE(received.reply.loaded);
    ASSERT_EQ(received.reply.meshes.size(), sent.meshes.size());
    for (size_t m = 0; m < sent.meshes.size(); ++m) {
        expectSameMesh(received.reply.meshes[m], sent.meshes[m]);
    }

    // A failed load is still a valid reply: valid tells whether the bytes could be decoded, loaded
    // whether the model was read.
    LoaderReply failure;
    failure.error = "OBJ: vertex index out of range";
    const DecodedReply error = decode(encodeLoaderReply(failure));
    ASSERT_TRUE(error.valid) << error.problem;
    EXPECT_FALSE(error.reply.loaded);
    EXPECT_EQ(error.reply.error, failure.error);
}

TEST(LoaderReply, EveryCutShortReplyIsRefused) {
    const EncodedReply whole = encodeLoaderReply(twoMeshReply());
    // With empty mesh data the second loop below would run zero times and pass without testing
    // anything.
    ASSERT_FALSE(whole.bulk.empty());
    for (size_t length = 0; length < whole.message.size(); ++length) {
        const DecodedReply received = decode({whole.message.substr(0, length), whole.bulk});
        EXPECT_FALSE(received.valid) << "message cut at " << length;
        EXPECT_FALSE(received.problem.empty());
        EXPECT_TRUE(received.reply.meshes.empty());
    }
    // Here the message stays whole, so its counts announce more than the shortened data holds, and
    // the reason must quote the shortened length.
    for (size_t length = 0; length < whole.bulk.size(); ++length) {
        const DecodedReply received = decode({whole.message, whole.bulk.substr(0, length)});
        EXPECT_FALSE(received.valid) << "mesh data cut at " << length;
        EXPECT_NE(received.problem.find("the shared memory holds " + std::to_string(length)),
                  std::string::npos)
            << received.problem;
        EXPECT_TRUE(received.reply.meshes.empty());
    }
}

TEST(LoaderReply, MeshDataForAFailureIsRefused) {
    LoaderReply failure;
    failure.error = "no such file";
    EncodedReply encoded = encodeLoaderReply(failure);
    ASSERT_TRUE(decode(encoded).valid);
    // The same reply was accepted just above, so these 12 extra bytes alone cause the refusal.
    encoded.bulk = std::string(12, '\0');
    const DecodedReply received = decode(encoded);
    EXPECT_FALSE(received.valid);
    EXPECT_NE(received.problem.find("12 bytes for a reply without meshes"), std::string::npos)
        << received.problem;
}

TEST(LoaderReply, ViewPointsIntoTheMeshDataWithoutCopying) {
    // The view holds pointers into these strings, so encoded must stay alive and unchanged while
    // the view is used.
    const EncodedReply encoded = encodeLoaderReply(twoMeshReply());
    const auto* bulk = reinterpret_cast<const std::uint8_t*>(encoded.bulk.data());
    const ReplyView view =
        viewLoaderReply(reinterpret_cast<const std::uint8_t*>(encoded.message.data()),
                        encoded.message.size(), bulk, encoded.bulk.size());
    ASSERT_TRUE(view.valid) << view.problem;
    ASSERT_EQ(view.meshes.size(), 4u);
    const auto inside = [&](const void* pointer) {
        const auto* byte = static_cast<const std::uint8_t*>(pointer);
        return byte >= bulk && byte < bulk + encoded.bulk.size();
    };
    EXPECT_TRUE(inside(view.meshes[0].positions));
    EXPECT_TRUE(inside(view.meshes[0].bitangents));
    EXPECT_TRUE(inside(view.meshes[0].colors));
    EXPECT_TRUE(inside(view.meshes[1].faceIndices));
    // An attribute the mesh lacks is a null pointer, not a pointer to zero elements.
    EXPECT_EQ(view.meshes[1].normals, nullptr);
    EXPECT_EQ(view.meshes[1].colors, nullptr);
    EXPECT_EQ(view.meshes[1].faceIndices[0], 2u);
    EXPECT_EQ(view.meshes[0].material.texturePaths, twoMeshReply().meshes[0].texturePaths);
}

// Overwrites four bytes in place, lowest byte first, so 7 becomes 07 00 00 00. The string must
// already reach offset + 4, since nothing is appended.
void putU32(std::string& bytes, size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
    }
}

// A reply with one triangle. Its message: header 9 bytes, mesh count at 9, then the counts:
// vertices at 13, faces at 17, face indices at 21; flags at 25, texture counts from 26. Its mesh
// data: positions from 0, the face size at 36, its indices from 40.
EncodedReply oneTriangle() {
    LoaderReply reply;
    reply.loaded = true;
    SceneMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.faceSizes = {3};
    mesh.faceIndices = {0, 1, 2};
    reply.meshes = {mesh};
    // The mesh data is 36 bytes of positions, 4 for the face size and 12 for the indices: the 52
    // bytes quoted in the cases below.
    return encodeLoaderReply(reply);
}

struct DamageCase {
    std::string name;
    // Damages the message, the mesh data, or both.
    std::function<void(std::string&, std::string&)> damage;
    // Only a part of the expected reason; the test searches for it within the full text.
    std::string problem;
};

class DamagedLoaderReply : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedLoaderReply, IsRefusedWithItsReason) {
    EncodedReply bytes = oneTriangle();
    // Proves the reply is good before the damage, so the refusal below can come only from what the
    // case changed.
    ASSERT_TRUE(decode(bytes).valid);
    GetParam().damage(bytes.message, bytes.bulk);
    const DecodedReply received = decode(bytes);
    EXPECT_FALSE(received.valid);
    EXPECT_NE(received.problem.find(GetParam().problem), std::string::npos) << received.problem;
    EXPECT_TRUE(received.reply.meshes.empty());
}

using Bytes = std::string;

// The announced sizes follow from the counts. 0x40000000 vertices of 12 bytes are 12884901888,
// plus 16 for the face size and indices gives 12884901904; that does not fit in 32 bits, so a sum
// that wrapped would give a different number. Flag 0x20 adds 3 colours of 4 bytes, 52 + 12 = 64,
// and flag 1 adds 3 vectors of 12 bytes, 52 + 36 = 88. Index 3 is the smallest one out of range
// for 3 vertices.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedLoaderReply,
    testing::Values(
        DamageCase{"WrongMagic", [](Bytes& m, Bytes&) { m[0] = 'X'; }, "not a loader reply"},
        DamageCase{"OtherVersion", [](Bytes& m, Bytes&) { putU32(m, 4, 7); }, "version 7"},
        DamageCase{"UnknownKind", [](Bytes& m, Bytes&) { m[8] = 2; }, "unknown reply kind"},
        DamageCase{"MeshCountBeyondTheBytes", [](Bytes& m, Bytes&) { putU32(m, 9, 0xFFFFFFFFu); },
                   "mesh count"},
        DamageCase{"VertexCountBeyondTheMeshData",
                   [](Bytes& m, Bytes&) { putU32(m, 13, 0x40000000u); },
                   "announce 12884901904 bytes of mesh data, the shared memory holds 52"},
        DamageCase{"UnknownAttributeFlag", [](Bytes& m, Bytes&) { m[25] = char(0x80); },
                   "attribute flags"},
        DamageCase{"VertexColourFlagWithoutItsColours", [](Bytes& m, Bytes&) { m[25] = 0x20; },
                   "announce 64 bytes of mesh data, the shared memory holds 52"},
        DamageCase{"AttributeFlagWithoutItsData", [](Bytes& m, Bytes&) { m[25] = 1; },
                   "announce 88 bytes of mesh data, the shared memory holds 52"},
        DamageCase{"ColourFlagWithoutItsColour", [](Bytes& m, Bytes&) { m[25] = 16; },
                   "truncated diffuse colour"},
        DamageCase{"ColourCutShort",
                   [](Bytes& m, Bytes&) {
                       // Announces a colour but supplies only 8 bytes, too few for three floats; a
                       // partial colour is refused like an absent one.
                       m[25] = 16;
                       m += std::string(8, '\0');
                   },
                   "truncated diffuse colour"},
        DamageCase{"FaceCountBeyondTheMeshData", [](Bytes& m, Bytes&) { putU32(m, 17, 1000000); },
                   "the shared memory holds 52"},
        DamageCase{"FaceSizeBeyondTheIndices", [](Bytes&, Bytes& b) { putU32(b, 36, 0x7FFFFFFFu); },
                   "faces hold more indices than the 3 announced"},
        DamageCase{"IndexPastTheVertices", [](Bytes&, Bytes& b) { putU32(b, 48, 3); },
                   "face index 3 of 3 vertices"},
        DamageCase{"HugeIndex", [](Bytes&, Bytes& b) { putU32(b, 40, 0xFFFFFFFFu); },
                   "face index 4294967295"},
        DamageCase{"MeshCountOverTheLimit",
                   [](Bytes& m, Bytes&) { putU32(m, 9, kMaxReplyMeshes + 1); },
                   "exceeds the limit"},
        DamageCase{"FaceIndexCountBeyondTheMeshData",
                   [](Bytes& m, Bytes&) { putU32(m, 21, 0x7FFFFFFFu); },
                   "the shared memory holds 52"},
        DamageCase{"FacesHoldMoreIndicesThanAnnounced",
                   [](Bytes& m, Bytes& b) {
                       // Both parts change together: 2 indices announce 36 + 4 + 8 = 48 bytes, and
                       // the data is cut to 48. The sizes agree, so the refusal has to come from
                       // the face of 3 corners.
                       putU32(m, 21, 2);
                       b.resize(b.size() - 4);
                   },
                   "more indices than the 2 announced"},
        DamageCase{"FacesHoldFewerIndicesThanAnnounced",
                   [](Bytes& m, Bytes& b) {
                       // The opposite case: 4 indices announce 56 bytes and the data grows to 56,
                       // leaving one index that no face uses.
                       putU32(m, 21, 4);
                       b += std::string(4, '\0');
                   },
                   "faces hold 3 indices, not the 4 announced"},
        DamageCase{"TextureCountBeyondTheBytes",
                   [](Bytes& m, Bytes&) { putU32(m, m.size() - 4, 1000); }, "texture count"},
        DamageCase{"BytesAfterTheReply", [](Bytes& m, Bytes&) { m += "junk"; },
                   "4 bytes after the reply"},
        DamageCase{"MeshDataLongerThanAnnounced", [](Bytes&, Bytes& b) { b += "junk"; },
                   "the shared memory holds 56"},
        DamageCase{"MeshDataShorterThanAnnounced", [](Bytes&, Bytes& b) { b.resize(40); },
                   "the shared memory holds 40"}),
    testing_support::CaseName());

TEST(ReplyHeader, CountsAreKnownOnceTheTableHasArrivedAndNotBefore) {
    LoaderReply reply;
    reply.loaded = true;
    // Adds a fourth vertex to one triangle's three and replaces its face with a single one of four
    // corners.
    SceneMesh quad = separateTriangles(1);
    quad.positions.push_back({1, 1, 0});
    quad.faceSizes = {4};
    quad.faceIndices = {0, 1, 3, 2};
    reply.meshes = {separateTriangles(2), SceneMesh(), quad};
    const std::string bytes = encodeLoaderReply(reply).message;
    // Fixed header, mesh count, and three entries of three counts.
    const std::size_t tableEnd = 9 + 4 + 3 * 12;
    // The table ends at 9 + 4 + 36 = 49 bytes. Any shorter prefix must be reported as incomplete,
    // not invalid, so a reader can wait for more; from 49 on the totals are known, whatever
    // follows.
    for (std::size_t length = 0; length < tableEnd; ++length) {
        EXPECT_EQ(headerOf(bytes.substr(0, length)).state, HeaderState::Incomplete) << length;
    }
    for (const std::size_t length : {tableEnd, tableEnd + 1, bytes.size()}) {
        const ReplyHeader header = headerOf(bytes.substr(0, length));
        ASSERT_EQ(header.state, HeaderState::Complete) << length;
        EXPECT_TRUE(header.loaded);
        EXPECT_EQ(header.counts.meshes, 3u);
        // Totals over the whole table: two triangles give 6, the empty mesh 0 and the quad 4.
        EXPECT_EQ(header.counts.vertices, 6u + 0u + 4u);
        EXPECT_EQ(header.counts.indices, 6u + 0u + 4u);
    }

    LoaderReply failure;
    failure.error = "no such file";
    // A failure has no counts to wait for, so the 9 fixed bytes complete its header before the
    // error text arrives.
    const ReplyHeader error = headerOf(encodeLoaderReply(failure).message.substr(0, 9));
    EXPECT_EQ(error.state, HeaderState::Complete);
    EXPECT_FALSE(error.loaded);
}

TEST(ReplyHeader, BytesThatAreNoReplyAreRefusedAfterTheFixedHeader) {
    const ReplyHeader garbage = headerOf(std::string(9, '\0'));
    EXPECT_EQ(garbage.state, HeaderState::Invalid);
    EXPECT_NE(garbage.problem.find("not a loader reply"), std::string::npos);
    // One byte short of the fixed header, the same content is not judged yet.
    EXPECT_EQ(headerOf(std::string(8, '\0')).state, HeaderState::Incomplete);

    // Keeps the 9 fixed bytes and the mesh count at offsets 9 to 12, with none of the table. A
    // count one over the limit must be refused at this point, rather than reported as incomplete
    // while a reader waits for a huge table.
    std::string tooMany =
        encodeLoaderReply(LoaderReply{true, "", {separateTriangles(1)}}).message.substr(0, 13);
    const std::uint32_t count = kMaxReplyMeshes + 1;
    for (int i = 0; i < 4; ++i) {
        tooMany[9 + i] = static_cast<char>(count >> (8 * i));
    }
    const ReplyHeader refused = headerOf(tooMany);
    EXPECT_EQ(refused.state, HeaderState::Invalid);
    EXPECT_NE(refused.problem.find("mesh count"), std::string::npos);
}

}  // namespace
