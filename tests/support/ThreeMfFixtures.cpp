// 3MF fixtures through lib3mf's writer, and PNG images through stb's.
#include "support/ThreeMfFixtures.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <Model/COM/NMR_DLLInterfaces.h>

#include <memory>

namespace testing_support {

// The message stays null when the library supplies none, and a std::string must not be built from
// null, so the result is then empty.
std::string lastErrorOf(NMR::PLib3MFBase* instance) {
    DWORD code = 0;
    LPCSTR message = nullptr;
    NMR::lib3mf_getlasterror(instance, &code, &message);
    return message != nullptr ? message : "";
}

namespace {

// Write callback for stb, with the target string passed as the context. Each call appends its
// chunk, so the image comes out whole however many pieces it is handed over in.
void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

// Builds a chain in which each step needs the one before: the PNG bytes go into an attachment, the
// attachment becomes a texture, and the texture's resource id is what the mesh properties refer
// to. The mesh must already have its geometry, because the coordinates are set by triangle index.
void addTexture(NMR::PLib3MFModel* model, NMR::PLib3MFModelMeshObject* mesh,
                const ThreeMfFixture& fixture) {
    std::string uri = "/3D/Textures/fixture.png";
    std::string relationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dtexture";
    NMR::PLib3MFModelAttachment* rawAttachment = nullptr;
    ASSERT_EQ(
        NMR::lib3mf_model_addattachmentutf8(model, uri.data(), relationship.data(), &rawAttachment),
        LIB3MF_OK)
        << lastErrorOf(model);
    // Each raw pointer goes into a Handle right after its check. A failing ASSERT returns from the
    // function at once, and the handles made so far then release their objects.
    const Handle attachment(rawAttachment);
    // The fixture is const but the call takes a mutable byte pointer, hence the copy.
    std::string png = fixture.png;
    ASSERT_EQ(NMR::lib3mf_attachment_readfrombuffer(
                  attachment.get(), reinterpret_cast<BYTE*>(png.data()), png.size()),
              LIB3MF_OK);
    NMR::PLib3MFModelTexture2D* rawTexture = nullptr;
    ASSERT_EQ(NMR::lib3mf_model_addtexture2dfromattachment(model, attachment.get(), &rawTexture),
              LIB3MF_OK)
        << lastErrorOf(model);
    const Handle texture(rawTexture);
    ASSERT_EQ(NMR::lib3mf_texture2d_setcontenttype(texture.get(), NMR::MODELTEXTURETYPE_PNG),
              LIB3MF_OK);
    DWORD textureId = 0;
    ASSERT_EQ(NMR::lib3mf_resource_getresourceid(texture.get(), &textureId), LIB3MF_OK);

    // The object gets a default property with the same texture at coordinates 0, 0 before single
    // triangles are given their own.
    NMR::PLib3MFDefaultPropertyHandler* rawDefault = nullptr;
    ASSERT_EQ(NMR::lib3mf_object_createdefaultpropertyhandler(mesh, &rawDefault), LIB3MF_OK);
    const Handle objectDefault(rawDefault);
    ASSERT_EQ(NMR::lib3mf_defaultpropertyhandler_settexture(objectDefault.get(), textureId, 0, 0),
              LIB3MF_OK);
    NMR::PLib3MFPropertyHandler* rawProperties = nullptr;
    ASSERT_EQ(NMR::lib3mf_meshobject_createpropertyhandler(mesh, &rawProperties), LIB3MF_OK);
    const Handle properties(rawProperties);
    // Entry t belongs to triangle t of the geometry. The loop follows the number of coordinate
    // entries, so there must not be more of them than triangles.
    for (std::size_t t = 0; t < fixture.texCoords.size(); ++t) {
        NMR::MODELMESHTEXTURE2D corners{};
        corners.m_nTextureID = textureId;
        for (std::size_t k = 0; k < 3; ++k) {
            corners.m_fU[k] = fixture.texCoords[t][k].x;
            corners.m_fV[k] = fixture.texCoords[t][k].y;
        }
        ASSERT_EQ(NMR::lib3mf_propertyhandler_settexture(properties.get(), static_cast<DWORD>(t),
                                                         &corners),
                  LIB3MF_OK)
            << lastErrorOf(properties.get());
    }
}

// Expects at least one entry in cornerColors, as the first one is read without a check;
// writeThreeMf calls this only when the list is not empty.
void addCornerColors(NMR::PLib3MFModelMeshObject* mesh, const ThreeMfFixture& fixture) {
    NMR::PLib3MFDefaultPropertyHandler* rawDefault = nullptr;
    ASSERT_EQ(NMR::lib3mf_object_createdefaultpropertyhandler(mesh, &rawDefault), LIB3MF_OK);
    const Handle objectDefault(rawDefault);
    // The first corner of the first triangle supplies the object's default colour.
    const Rgb& first = fixture.cornerColors.front()[0];
    ASSERT_EQ(NMR::lib3mf_defaultpropertyhandler_setcolorrgb(objectDefault.get(), first[0],
                                                             first[1], first[2]),
              LIB3MF_OK);
    NMR::PLib3MFPropertyHandler* rawProperties = nullptr;
    ASSERT_EQ(NMR::lib3mf_meshobject_createpropertyhandler(mesh, &rawProperties), LIB3MF_OK);
    const Handle properties(rawProperties);
    for (std::size_t t = 0; t < fixture.cornerColors.size(); ++t) {
        NMR::MODELMESH_TRIANGLECOLOR_SRGB corners{};
        for (std::size_t k = 0; k < 3; ++k) {
            const Rgb& color = fixture.cornerColors[t][k];
            // The fixture's colours have no alpha, so every corner is made opaque with 255.
            corners.m_Colors[k] = NMR::MODELMESHCOLOR_SRGB{color[0], color[1], color[2], 255};
        }
        ASSERT_EQ(NMR::lib3mf_propertyhandler_setgradientcolor(properties.get(),
                                                               static_cast<DWORD>(t), &corners),
                  LIB3MF_OK)
            << lastErrorOf(properties.get());
    }
}

}  // namespace

// Uses EXPECT because ASSERT can only return from void functions. The texels must fill the image
// exactly. Rows are packed without padding, three bytes to a texel, so an image 4 wide has a
// stride of 12.
std::string pngOf(const RgbImage& image) {
    std::string bytes;
    EXPECT_EQ(image.texels.size(), static_cast<std::size_t>(image.width * image.height));
    EXPECT_NE(stbi_write_png_to_func(appendBytes, &bytes, image.width, image.height, 3,
                                     image.texels.data(), image.width * 3),
              0);
    return bytes;
}

// The geometry comes first, then the optional properties that index into it, then the build items,
// and the file is written last. Handles are destroyed in reverse order, so the model is released
// after the objects obtained from it.
void writeThreeMf(const std::string& path, const ThreeMfFixture& fixture) {
    NMR::PLib3MFModel* rawModel = nullptr;
    ASSERT_EQ(NMR::lib3mf_createmodel(&rawModel), LIB3MF_OK);
    const Handle model(rawModel);
    NMR::PLib3MFModelMeshObject* rawMesh = nullptr;
    ASSERT_EQ(NMR::lib3mf_model_addmeshobject(model.get(), &rawMesh), LIB3MF_OK);
    const Handle mesh(rawMesh);
    std::vector<NMR::MODELMESHVERTEX> vertices;
    std::vector<NMR::MODELMESHTRIANGLE> triangles;
    for (const std::array<glm::vec3, 3>& corners : fixture.triangles) {
        NMR::MODELMESHTRIANGLE triangle{};
        for (std::size_t k = 0; k < 3; ++k) {
            // The index is taken before the vertex is added, so it names the vertex about to be
            // pushed. Nothing is shared between triangles: the first uses 0, 1, 2 and the second
            // 3, 4, 5.
            triangle.m_nIndices[k] = static_cast<DWORD>(vertices.size());
            vertices.push_back(NMR::MODELMESHVERTEX{{corners[k].x, corners[k].y, corners[k].z}});
        }
        triangles.push_back(triangle);
    }
    ASSERT_EQ(NMR::lib3mf_meshobject_setgeometry(
                  mesh.get(), vertices.data(), static_cast<DWORD>(vertices.size()),
                  triangles.data(), static_cast<DWORD>(triangles.size())),
              LIB3MF_OK);
    // A failed assertion in a helper marks the test as failed but returns only from that helper,
    // so the code here continues.
    if (!fixture.png.empty()) {
        addTexture(model.get(), mesh.get(), fixture);
    }
    if (!fixture.cornerColors.empty()) {
        addCornerColors(mesh.get(), fixture);
    }
    for (std::size_t copy = 0; copy < fixture.copies; ++copy) {
        // An identity matrix with the shift along x in the fourth column of the first row. All
        // items refer to the same mesh: with three copies they stand at 0, 100 and 200. With zero
        // copies the mesh is written without a build item.
        NMR::MODELTRANSFORM placed{};
        for (int axis = 0; axis < 3; ++axis) {
            placed.m_fFields[axis][axis] = 1.0f;
        }
        placed.m_fFields[0][3] = 100.0f * static_cast<float>(copy);
        NMR::PLib3MFModelBuildItem* rawItem = nullptr;
        ASSERT_EQ(NMR::lib3mf_model_addbuilditem(model.get(), mesh.get(), &placed, &rawItem),
                  LIB3MF_OK);
        const Handle item(rawItem);
    }
    NMR::PLib3MFModelWriter* rawWriter = nullptr;
    ASSERT_EQ(NMR::lib3mf_model_querywriter(model.get(), "3mf", &rawWriter), LIB3MF_OK);
    const Handle writer(rawWriter);
    ASSERT_EQ(NMR::lib3mf_writer_writetofileutf8(writer.get(), path.c_str()), LIB3MF_OK)
        << lastErrorOf(writer.get());
}

std::vector<std::array<glm::vec3, 3>> boxTriangles(const glm::vec3& low, const glm::vec3& high) {
    // Picks low for 0 and high for 1 on each axis separately, so the table below describes a box
    // of any size. The facing holds when low is below high on every axis; swapping the two on a
    // single axis would mirror the box and turn its faces inwards.
    const auto corner = [&](int x, int y, int z) {
        return glm::vec3(x ? high.x : low.x, y ? high.y : low.y, z ? high.z : low.z);
    };
    // Each face as four corners counter-clockwise seen from outside.
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    // Each face is cut along the diagonal from a to c, and both halves keep the turning direction
    // of the four corners. For the first face, the edges from a to b (+y) and from a to c (+x+y)
    // have a cross product along -z, which points out of the bottom. Six faces give twelve
    // triangles.
    std::vector<std::array<glm::vec3, 3>> triangles;
    for (const auto& face : faces) {
        const glm::vec3 a = corner(face[0][0], face[0][1], face[0][2]);
        const glm::vec3 b = corner(face[1][0], face[1][1], face[1][2]);
        const glm::vec3 c = corner(face[2][0], face[2][1], face[2][2]);
        const glm::vec3 d = corner(face[3][0], face[3][1], face[3][2]);
        triangles.push_back({a, b, c});
        triangles.push_back({a, c, d});
    }
    return triangles;
}

}  // namespace testing_support
