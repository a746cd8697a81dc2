// A 3MF package read with lib3mf: build items, nested components, units and colours.
#include "loader/ThreeMfReading.h"

#include <Common/NMR_ErrorConst.h>
#include <Model/COM/NMR_DLLInterfaces.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "loader/FlatFaces.h"
#include "loader/SceneReading.h"

namespace {

// More triangles than the reply and the viewer could hold; a build that repeats objects past it
// is refused instead of filling memory.
constexpr std::size_t kMaxBuiltTriangles = std::size_t(1) << 28;

// Each object lib3mf hands out through a raw pointer goes into one of these handles, so a failure
// thrown halfway through a walk still releases it. The wrapping comes after the call's check, when
// the pointer is known to be set.
struct Lib3mfRelease {
    void operator()(NMR::PLib3MFBase* instance) const { NMR::lib3mf_release(instance); }
};
using Lib3mfHandle = std::unique_ptr<NMR::PLib3MFBase, Lib3mfRelease>;

// Thrown inside this file only; readThreeMfScene turns it into the reply's error.
class ThreeMfFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns the text as a copy, so it outlives the handle of the instance it came from. When lib3mf
// gives no error to read, `code` is not written, and the caller's starting value stands; a null or
// empty message still leaves the code usable.
std::string lastErrorOf(NMR::PLib3MFBase* instance, DWORD* code = nullptr) {
    DWORD errorCode = 0;
    LPCSTR message = nullptr;
    if (instance == nullptr || NMR::lib3mf_getlasterror(instance, &errorCode, &message) != 0) {
        return "lib3mf gave no reason";
    }
    if (code != nullptr) {
        *code = errorCode;
    }
    return message != nullptr && *message != '\0' ? std::string(message) : "lib3mf gave no reason";
}

// For calls without which the model cannot be read. `instance` has to be the object the failed
// call was made on, as the reason is asked of it. Colours and textures do not go through here:
// their lookups compare the result themselves and fall back to a plainer look.
void check(LIB3MFRESULT result, NMR::PLib3MFBase* instance) {
    if (result != LIB3MF_OK) {
        throw ThreeMfFailure(lastErrorOf(instance));
    }
}

// The errors of the package's parts and relationships, which Assimp's reader may still get past.
bool isPackageError(DWORD code) {
    switch (code) {
        case NMR_ERROR_OPCREADFAILED:
        case NMR_ERROR_OPCPARTSETREADFAILED:
        case NMR_ERROR_OPCRELATIONSHIPSETREADFAILED:
        case NMR_ERROR_OPCRELATIONSHIPSOURCEURIFAILED:
        case NMR_ERROR_OPCRELATIONSHIPTARGETURIFAILED:
        case NMR_ERROR_OPCRELATIONSHIPCOMBINEURIFAILED:
        case NMR_ERROR_OPCRELATIONSHIPGETPARTFAILED:
        case NMR_ERROR_OPCGETCONTENTTYPEFAILED:
        case NMR_ERROR_OPCCONTENTTYPEMISMATCH:
        case NMR_ERROR_OPCRELATIONSHIPENUMERATIONFAILED:
        case NMR_ERROR_OPCRELATIONSHIPNOTFOUND:
        case NMR_ERROR_OPCRELATIONSHIPNOTUNIQUE:
        case NMR_ERROR_COULDNOTCREATEOPCPARTURI:
        case NMR_ERROR_COULDNOTCREATEOPCPART:
        case NMR_ERROR_INVALIDOPCPARTURI:
        case NMR_ERROR_OPC_MISSING_EXTENSION_FOR_RELATIONSHIP:
        case NMR_ERROR_OPC_MISSING_EXTENSION_FOR_MODEL:
        case NMR_ERROR_OPC_DUPLICATE_RELATIONSHIP_ID:
            return true;
        // Any other code keeps lib3mf's refusal as the answer: readThreeMfFile tries the second
        // reader for the codes above and for nothing else.
        default:
            return false;
    }
}

// The factor that takes a length of the model to millimetres: a box 2 inches wide comes out 2 *
// 25.4 = 50.8 wide.
float millimetresPerUnit(DWORD unit) {
    switch (unit) {
        case NMR::MODELUNIT_MICROMETER:
            return 0.001f;
        case NMR::MODELUNIT_CENTIMETER:
            return 10.0f;
        case NMR::MODELUNIT_INCH:
            return 25.4f;
        case NMR::MODELUNIT_FOOT:
            return 304.8f;
        case NMR::MODELUNIT_METER:
            return 1000.0f;
        // Millimetres land here, and so does a unit value not listed above, which leaves the
        // coordinates as they are.
        default:
            return 1.0f;
    }
}

// A 3MF transform as a matrix on column vectors: rows of lib3mf's fields, translation last.
glm::mat4 matrixOf(const NMR::MODELTRANSFORM& transform) {
    glm::mat4 matrix(1.0f);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // glm takes the column first, so the two indices swap places. The fourth field of each
            // row is the translation and lands in matrix[3]; the bottom row keeps the identity's 0
            // 0 0 1, which the products of nested placements rely on.
            matrix[column][row] = transform.m_fFields[row][column];
        }
    }
    return matrix;
}

// Bytes 0 to 255 become 0 to 1, so 51 gives 0.2. Alpha has no place in the result, and the callers
// that receive one drop it.
glm::vec3 colorOf(BYTE red, BYTE green, BYTE blue) {
    return glm::vec3(red, green, blue) / 255.0f;
}

using ColorKey = std::optional<std::array<std::uint8_t, 3>>;

// Colours are compared as bytes, so two that differ by less than a byte step fall into one part.
// No colour is a key of its own, distinct from black.
ColorKey keyOf(const std::optional<glm::vec3>& color) {
    if (!color) {
        return std::nullopt;
    }
    return std::array<std::uint8_t, 3>{colorByteOf(color->r), colorByteOf(color->g),
                                       colorByteOf(color->b)};
}

// One mesh object's triangles, grouped by colour or image, in the object's own space.
struct ColoredPart {
    // Empty when neither the triangle nor its object names a colour, and for parts drawn with an
    // image.
    std::optional<glm::vec3> color;
    std::vector<glm::vec3> positions;
    // One per position where the part is drawn with `image`.
    std::vector<glm::vec2> texCoords;
    // Three per triangle, counting into `positions` of this part and not into the object's
    // vertices.
    std::vector<std::uint32_t> triangleIndices;
    // Set for textured and baked parts. Its `exact` flag is what partsOf goes by to find the part
    // that still needs its bake.
    std::optional<EmbeddedImage> image;
};

// What one triangle is drawn with: a flat colour, a texture's image at three coordinates, or a
// colour of its own at each corner.
struct TriangleLook {
    // Starts as the object's default colour and is replaced when the triangle names its own.
    std::optional<glm::vec3> color;
    // Zero means no texture. It is set once the image has been read, so a non-zero id can count on
    // textureImage having one.
    DWORD textureId = 0;
    std::array<glm::vec2, 3> texCoords{};
    // Set when the corners really differ; partsOf looks at it before the texture and the flat
    // colour.
    std::optional<std::array<glm::vec3, 3>> cornerColors;
};

// A texture part larger than this is left out (the triangles keep the object's colour): the
// reply would otherwise carry more than the viewer could decode.
constexpr std::uint64_t kMaxEmbeddedImageBytes = std::uint64_t(256) << 20;
// The texels a bake of corner colours may take for one object; past it its triangles are shown
// in the mean of their corners.
constexpr std::size_t kMaxBakedTexels = std::size_t(16) << 20;

// The side in texels of each triangle's cell in a bake of `triangles`, or 0 when none fits. Near
// the long edge the filter also reads one texel past it, clamped to the colour range: the larger
// the cell, the smaller that step (at most a quarter of the gradient over one texel).
std::size_t bakeCellSide(std::size_t triangles) {
    // Halves the cell until the triangles fit in the 16,777,216 texels: up to 65,536 triangles get
    // 16 by 16, up to 262,144 get 8, up to 1,048,576 get 4 and up to 4,194,304 get 2. Dividing the
    // limit, rather than multiplying the count, cannot overflow. Two is the smallest side that
    // gives three corners a texel each.
    for (std::size_t side = 16; side >= 2; side /= 2) {
        if (triangles <= kMaxBakedTexels / (side * side)) {
            return side;
        }
    }
    return 0;
}

// Each triangle gets a square cell of texels holding its corner colours interpolated across it,
// its corners on the centres of three corner texels of the cell; the viewer's linear filter,
// never reaching past the cell, then gives back the gradient. An image in binary PPM.
void bakeCornerColors(const std::vector<std::array<glm::vec3, 3>>& triangles, ColoredPart& part) {
    // Needs at least one triangle, and `part.image` already set. The side cannot be 0: partsOf
    // turns the corner colours into means when their count is too high, and triangles it skips
    // later only lower the count, which makes the cell the same or larger.
    const std::size_t side = bakeCellSide(triangles.size());
    // A grid as near to square as whole cells allow, which keeps either dimension of the image
    // from growing long. Five triangles give 3 columns and 2 rows; with 16-texel cells the image
    // is 48 by 32, and the sixth cell stays black because no corner points into it.
    const std::size_t columns =
        static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(triangles.size()))));
    const std::size_t rows = (triangles.size() + columns - 1) / columns;
    const std::size_t width = columns * side;
    const std::size_t height = rows * side;
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::string& image = part.image->encoded;
    // Sized once for the header and three bytes per texel, so the loops below write by offset. The
    // 48 by 32 image takes 13 + 4608 bytes.
    image.assign(header.size() + width * height * 3, '\0');
    std::copy(header.begin(), header.end(), image.begin());
    // Steps between the first and last texel of a cell, not texels: i = 0 then gives exactly
    // corner 0's colour and i = side - 1 exactly corner 1's. With a side of at least 2 it is never
    // a zero divisor.
    const float last = static_cast<float>(side - 1);
    part.texCoords.reserve(triangles.size() * 3);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const std::array<glm::vec3, 3>& corners = triangles[t];
        // The cell's first texel, cells being filled row by row. In a grid of 3 columns with side
        // 16, triangle 4 sits in column 1 of row 1, so left and top are both 16.
        const std::size_t left = t % columns * side;
        const std::size_t top = t / columns * side;
        for (std::size_t j = 0; j < side; ++j) {
            for (std::size_t i = 0; i < side; ++i) {
                // Texels beyond the triangle's long edge continue its gradient, as far as it goes.
                const glm::vec3 color = corners[0] +
                                        (corners[1] - corners[0]) * (static_cast<float>(i) / last) +
                                        (corners[2] - corners[0]) * (static_cast<float>(j) / last);
                // Texels are stored row by row from the top, three bytes each, after the header.
                const std::size_t at = header.size() + ((top + j) * width + left + i) * 3;
                image[at] = static_cast<char>(colorByteOf(color.r));
                image[at + 1] = static_cast<char>(colorByteOf(color.g));
                image[at + 2] = static_cast<char>(colorByteOf(color.b));
            }
        }
        // Texture coordinates run along texel edges, so the half texel moves the point to the
        // centre, where the linear filter returns that texel unmixed. With left 16, i 0 and width
        // 48 it is 16.5 / 48 = 0.34375.
        const auto texelCentre = [&](std::size_t i, std::size_t j) {
            return glm::vec2((static_cast<float>(left + i) + 0.5f) / static_cast<float>(width),
                             (static_cast<float>(top + j) + 0.5f) / static_cast<float>(height));
        };
        // The order has to match the loop above, where i runs towards corner 1 and j towards
        // corner 2, and also the order in which partsOf pushed the triangle's three positions.
        // There is no vertical flip here, since the image is written from its top row.
        part.texCoords.push_back(texelCentre(0, 0));
        part.texCoords.push_back(texelCentre(side - 1, 0));
        part.texCoords.push_back(texelCentre(0, side - 1));
    }
}

// Turns one open model into placed meshes. build walks the build items, addObject follows
// components down to mesh objects while multiplying placements, and addPlacedParts copies an
// object's parts into the reply, asking partsOf for them the first time the object is met. The
// maps keep parts, colours and images by id, so a repeated object costs a copy and a transform.
// Call build once per instance: the triangle total and the set of sent images carry on, and a
// second result would name images without their bytes.
class ModelReading {
public:
    ModelReading(NMR::PLib3MFModel* model, float scale) : model_(model), scale_(scale) {}

    std::vector<SceneMesh> build() {
        std::vector<SceneMesh> meshes;
        NMR::PLib3MFModelBuildItemIterator* rawItems = nullptr;
        check(NMR::lib3mf_model_getbuilditems(model_, &rawItems), model_);
        const Lib3mfHandle items(rawItems);
        BOOL hasNext = false;
        // The iterator stands before its first item, so it is moved once before the loop; a build
        // without items gives an empty list and no error.
        check(NMR::lib3mf_builditemiterator_movenext(items.get(), &hasNext), items.get());
        while (hasNext) {
            NMR::PLib3MFModelBuildItem* rawItem = nullptr;
            check(NMR::lib3mf_builditemiterator_getcurrent(items.get(), &rawItem), items.get());
            const Lib3mfHandle item(rawItem);
            DWORD objectId = 0;
            check(NMR::lib3mf_builditem_getobjectresourceid(item.get(), &objectId), item.get());
            NMR::MODELTRANSFORM transform;
            check(NMR::lib3mf_builditem_getobjecttransform(item.get(), &transform), item.get());
            // Fresh for each item: one object may be placed by many items, and only its presence
            // inside itself is an error.
            std::set<DWORD> path;
            // The scale stands leftmost and so applies last, to the item's translation as well as
            // to the vertices: in an inch model a shift of 2 becomes 50.8 millimetres.
            addObject(objectId,
                      glm::scale(glm::mat4(1.0f), glm::vec3(scale_)) * matrixOf(transform), path,
                      meshes);
            check(NMR::lib3mf_builditemiterator_movenext(items.get(), &hasNext), items.get());
        }
        return meshes;
    }

    // Counts each mesh object of the model once, whether the build uses it or not. An object of
    // 100 triangles placed three times adds 100 here, while build makes 300 of it.
    std::size_t objectTriangles() {
        std::size_t total = 0;
        NMR::PLib3MFModelResourceIterator* rawObjects = nullptr;
        check(NMR::lib3mf_model_getmeshobjects(model_, &rawObjects), model_);
        const Lib3mfHandle objects(rawObjects);
        BOOL hasNext = false;
        check(NMR::lib3mf_resourceiterator_movenext(objects.get(), &hasNext), objects.get());
        while (hasNext) {
            NMR::PLib3MFModelResource* rawObject = nullptr;
            check(NMR::lib3mf_resourceiterator_getcurrent(objects.get(), &rawObject),
                  objects.get());
            const Lib3mfHandle object(rawObject);
            DWORD triangles = 0;
            check(NMR::lib3mf_meshobject_gettrianglecount(object.get(), &triangles), object.get());
            total += triangles;
            check(NMR::lib3mf_resourceiterator_movenext(objects.get(), &hasNext), objects.get());
        }
        return total;
    }

private:
    void addObject(DWORD objectId, const glm::mat4& placement, std::set<DWORD>& path,
                   std::vector<SceneMesh>& meshes) {
        // `path` holds the objects between the build item and this one. Meeting an id that is
        // already there means a cycle, which would otherwise recurse without end.
        if (!path.insert(objectId).second) {
            throw ThreeMfFailure("the components of object " + std::to_string(objectId) +
                                 " contain the object itself");
        }
        NMR::PLib3MFModelResource* rawResource = nullptr;
        // Tested by hand rather than through check, so that the error can name the object asked
        // for.
        if (NMR::lib3mf_model_getresourcebyid(model_, objectId, &rawResource) != LIB3MF_OK ||
            rawResource == nullptr) {
            throw ThreeMfFailure("the build names object " + std::to_string(objectId) +
                                 ", which the model does not have");
        }
        const Lib3mfHandle resource(rawResource);
        BOOL isMesh = false;
        BOOL isComponents = false;
        check(NMR::lib3mf_object_ismeshobject(resource.get(), &isMesh), resource.get());
        check(NMR::lib3mf_object_iscomponentsobject(resource.get(), &isComponents), resource.get());
        if (isMesh) {
            addPlacedParts(objectId, resource.get(), placement, meshes);
        } else if (isComponents) {
            DWORD count = 0;
            check(NMR::lib3mf_componentsobject_getcomponentcount(resource.get(), &count),
                  resource.get());
            for (DWORD i = 0; i < count; ++i) {
                NMR::PLib3MFModelComponent* rawComponent = nullptr;
                check(NMR::lib3mf_componentsobject_getcomponent(resource.get(), i, &rawComponent),
                      resource.get());
                const Lib3mfHandle component(rawComponent);
                DWORD partId = 0;
                check(NMR::lib3mf_component_getobjectresourceid(component.get(), &partId),
                      component.get());
                NMR::MODELTRANSFORM transform;
                check(NMR::lib3mf_component_gettransform(component.get(), &transform),
                      component.get());
                // The component's own transform is applied first, then that of everything above
                // it. A part shifted by 1 inside an object scaled by 2 ends up shifted by 2.
                addObject(partId, placement * matrixOf(transform), path, meshes);
            }
        } else {
            throw ThreeMfFailure("object " + std::to_string(objectId) +
                                 " is neither a mesh nor made of components");
        }
        // Leaving the object takes it off the path, so siblings may share a part: if A holds B and
        // C and both hold D, D is visited twice without being taken for a cycle. After a throw the
        // path is stale, but the whole reading is given up then.
        path.erase(objectId);
    }

    void addPlacedParts(DWORD objectId, NMR::PLib3MFModelMeshObject* object,
                        const glm::mat4& placement, std::vector<SceneMesh>& meshes) {
        // The parts are kept in the object's own space, without any placement, which is what lets
        // each later placement reuse them.
        auto known = parts_.find(objectId);
        if (known == parts_.end()) {
            known = parts_.emplace(objectId, partsOf(objectId, object)).first;
        }
        // A mirroring placement turns the triangles inside out unless their order turns too.
        const bool mirrored = glm::determinant(glm::mat3(placement)) < 0.0f;
        for (const ColoredPart& part : known->second) {
            // Counts triangles as placed, across all build items, and before the part is copied,
            // so a small file with huge repetition stops early. An object of 1,000,000 triangles
            // is refused at its 269th copy, when the total passes 268,435,456.
            builtTriangles_ += part.triangleIndices.size() / 3;
            if (builtTriangles_ > kMaxBuiltTriangles || meshes.size() >= kMaxReplyMeshes) {
                throw ThreeMfFailure("the build repeats its objects past what can be shown");
            }
            SceneMesh mesh;
            mesh.diffuseColor = part.color;
            mesh.texCoords = part.texCoords;
            if (part.image) {
                // The image travels once; later meshes name it.
                const bool first = sentImages_.insert(part.image->name).second;
                // A later mesh gets the name with empty bytes and depends on an earlier mesh in
                // the same reply, so the order of the meshes matters and different images need
                // different names.
                mesh.diffuseImage =
                    EmbeddedImage{part.image->name, first ? part.image->encoded : std::string(),
                                  part.image->exact};
            }
            mesh.positions.reserve(part.positions.size());
            for (const glm::vec3& position : part.positions) {
                // The fourth component of 1 lets the translation take effect.
                mesh.positions.push_back(glm::vec3(placement * glm::vec4(position, 1.0f)));
            }
            mesh.faceSizes.assign(part.triangleIndices.size() / 3, 3);
            mesh.faceIndices = part.triangleIndices;
            if (mirrored) {
                // Corners 0, 1, 2 become 0, 2, 1. Swapping indices and not vertices keeps each
                // texture coordinate with its position, and the kept part stays as it was for
                // placements that do not mirror.
                for (std::size_t t = 0; t + 2 < mesh.faceIndices.size(); t += 3) {
                    std::swap(mesh.faceIndices[t + 1], mesh.faceIndices[t + 2]);
                }
            }
            // Done last, on positions already placed and scaled and on the final corner order.
            flattenFaces(mesh);
            meshes.push_back(std::move(mesh));
        }
    }

    // Asked once per triangle, so the answer is remembered, including the empty one for a group or
    // index lib3mf does not find.
    std::optional<glm::vec3> baseMaterialColor(DWORD groupId, DWORD index) {
        const auto key = std::make_pair(groupId, index);
        const auto known = baseColors_.find(key);
        if (known != baseColors_.end()) {
            return known->second;
        }
        std::optional<glm::vec3> color;
        NMR::PLib3MFModelBaseMaterial* rawGroup = nullptr;
        if (NMR::lib3mf_model_getbasematerialbyid(model_, groupId, &rawGroup) == LIB3MF_OK &&
            rawGroup != nullptr) {
            const Lib3mfHandle group(rawGroup);
            BYTE red = 0, green = 0, blue = 0, alpha = 0;
            if (NMR::lib3mf_basematerial_getdisplaycolor(group.get(), index, &red, &green, &blue,
                                                         &alpha) == LIB3MF_OK) {
                color = colorOf(red, green, blue);
            }
        }
        baseColors_.emplace(key, color);
        return color;
    }

    // Where the bake of an object's corner colours does not fit, a triangle is shown in their mean.
    static glm::vec3 meanColorOf(const std::array<glm::vec3, 3>& corners) {
        return (corners[0] + corners[1] + corners[2]) / 3.0f;
    }

    // The colour for triangles without a property of their own. Failing calls give no colour
    // instead of an error, as the shape can be shown without one; a default that is neither a base
    // material nor a colour also gives none.
    std::optional<glm::vec3> defaultColorOf(NMR::PLib3MFModelMeshObject* object) {
        NMR::PLib3MFDefaultPropertyHandler* rawHandler = nullptr;
        if (NMR::lib3mf_object_createdefaultpropertyhandler(object, &rawHandler) != LIB3MF_OK ||
            rawHandler == nullptr) {
            return std::nullopt;
        }
        const Lib3mfHandle handler(rawHandler);
        NMR::eModelPropertyType type = NMR::MODELPROPERTYTYPE_NONE;
        if (NMR::lib3mf_defaultpropertyhandler_getpropertytype(handler.get(), &type) != LIB3MF_OK) {
            return std::nullopt;
        }
        if (type == NMR::MODELPROPERTYTYPE_BASEMATERIALS) {
            DWORD groupId = 0, index = 0;
            if (NMR::lib3mf_defaultpropertyhandler_getbasematerial(handler.get(), &groupId,
                                                                   &index) == LIB3MF_OK) {
                return baseMaterialColor(groupId, index);
            }
        } else if (type == NMR::MODELPROPERTYTYPE_COLOR) {
            NMR::MODELMESHCOLOR_SRGB color;
            if (NMR::lib3mf_defaultpropertyhandler_getcolor(handler.get(), 0, &color) ==
                LIB3MF_OK) {
                return colorOf(color.m_Red, color.m_Green, color.m_Blue);
            }
        }
        return std::nullopt;
    }

    // The texture's image as the package holds it, read once per texture; none when the package
    // lacks it or it is too large to carry.
    const std::optional<EmbeddedImage>& textureImage(DWORD textureId) {
        const auto known = textures_.find(textureId);
        if (known != textures_.end()) {
            return known->second;
        }
        // A failed read is stored too, so it is not repeated for each triangle. The returned
        // reference stays valid while further textures are added, because a std::map does not move
        // its entries.
        return textures_.emplace(textureId, readTextureImage(textureId)).first->second;
    }

    std::optional<EmbeddedImage> readTextureImage(DWORD textureId) {
        NMR::PLib3MFModelTexture2D* rawTexture = nullptr;
        if (NMR::lib3mf_model_gettexture2dbyid(model_, textureId, &rawTexture) != LIB3MF_OK ||
            rawTexture == nullptr) {
            return std::nullopt;
        }
        const Lib3mfHandle texture(rawTexture);
        EmbeddedImage image;
        ULONG needed = 0;
        // Called first without a buffer to learn the length, then again to fill it. The extra
        // zeroed byte keeps the path terminated whether or not the length counts the terminator.
        if (NMR::lib3mf_texture2d_getpathutf8(texture.get(), nullptr, 0, &needed) == LIB3MF_OK &&
            needed > 0) {
            std::vector<char> path(needed + 1, '\0');
            if (NMR::lib3mf_texture2d_getpathutf8(texture.get(), path.data(), needed + 1,
                                                  &needed) == LIB3MF_OK) {
                image.name = path.data();
            }
        }
        // The name identifies the image in sentImages_, so an empty one shared by several textures
        // would make the later ones look already sent. The id keeps them apart.
        if (image.name.empty()) {
            image.name = "texture " + std::to_string(textureId);
        }
        NMR::PLib3MFModelAttachment* rawAttachment = nullptr;
        if (NMR::lib3mf_texture2d_getattachment(texture.get(), &rawAttachment) != LIB3MF_OK ||
            rawAttachment == nullptr) {
            return std::nullopt;
        }
        const Lib3mfHandle attachment(rawAttachment);
        ULONG64 size = 0;
        // The size is tested before the buffer is allocated, so an oversized texture costs no
        // memory. A texture of exactly 256 MiB still passes.
        if (NMR::lib3mf_attachment_getstreamsize(attachment.get(), &size) != LIB3MF_OK ||
            size == 0 || size > kMaxEmbeddedImageBytes) {
            return std::nullopt;
        }
        image.encoded.assign(static_cast<std::size_t>(size), '\0');
        if (NMR::lib3mf_attachment_writetobuffer(attachment.get(),
                                                 reinterpret_cast<BYTE*>(image.encoded.data()),
                                                 size) != LIB3MF_OK) {
            return std::nullopt;
        }
        return image;
    }

    std::vector<TriangleLook> triangleLooksOf(NMR::PLib3MFModelMeshObject* object,
                                              DWORD triangleCount) {
        const std::optional<glm::vec3> objectColor = defaultColorOf(object);
        // Every triangle begins with the object's colour, so a failed or missing property further
        // down needs no handling of its own: the entry is left as it is.
        std::vector<TriangleLook> looks(triangleCount, TriangleLook{objectColor, 0, {}, {}});
        NMR::PLib3MFPropertyHandler* rawHandler = nullptr;
        if (NMR::lib3mf_meshobject_createpropertyhandler(object, &rawHandler) != LIB3MF_OK ||
            rawHandler == nullptr) {
            return looks;
        }
        const Lib3mfHandle handler(rawHandler);
        for (DWORD t = 0; t < triangleCount; ++t) {
            NMR::eModelPropertyType type = NMR::MODELPROPERTYTYPE_NONE;
            if (NMR::lib3mf_propertyhandler_getpropertytype(handler.get(), t, &type) != LIB3MF_OK) {
                continue;
            }
            TriangleLook& look = looks[t];
            if (type == NMR::MODELPROPERTYTYPE_BASEMATERIALS) {
                DWORD groupId = 0, index = 0;
                if (NMR::lib3mf_propertyhandler_getbasematerial(handler.get(), t, &groupId,
                                                                &index) == LIB3MF_OK) {
                    look.color = baseMaterialColor(groupId, index);
                }
            } else if (type == NMR::MODELPROPERTYTYPE_COLOR) {
                NMR::MODELMESH_TRIANGLECOLOR_SRGB corners;
                if (NMR::lib3mf_propertyhandler_getcolor(handler.get(), t, &corners) == LIB3MF_OK) {
                    std::array<glm::vec3, 3> colors;
                    for (std::size_t k = 0; k < 3; ++k) {
                        const NMR::MODELMESHCOLOR_SRGB& corner = corners.m_Colors[k];
                        colors[k] = colorOf(corner.m_Red, corner.m_Green, corner.m_Blue);
                    }
                    // Three equal corners are a flat colour. Treating them as one saves a bake
                    // cell and lets the triangles share vertices in a flat part.
                    if (colors[0] == colors[1] && colors[0] == colors[2]) {
                        look.color = colors[0];
                    } else {
                        look.cornerColors = colors;
                    }
                }
            } else if (type == NMR::MODELPROPERTYTYPE_TEXCOORD2D) {
                NMR::MODELMESHTEXTURE2D texture;
                // The image is fetched before the id is stored. If it cannot be had, textureId
                // stays 0 and the triangle is drawn in the object's colour. The first triangle of
                // a texture pays for reading it, later ones find it kept.
                if (NMR::lib3mf_propertyhandler_gettexture(handler.get(), t, &texture) ==
                        LIB3MF_OK &&
                    textureImage(texture.m_nTextureID)) {
                    look.textureId = texture.m_nTextureID;
                    // The package's images start at their bottom row, the viewer's at the top.
                    for (std::size_t k = 0; k < 3; ++k) {
                        // A v of 0.25, counted from the bottom, becomes 0.75 from the top.
                        look.texCoords[k] = glm::vec2(texture.m_fU[k], 1.0f - texture.m_fV[k]);
                    }
                }
            }
        }
        return looks;
    }

    // Splits the object into parts that can each be drawn with a single colour or image, in the
    // order their first triangle appears. Looks are settled first, then triangles are sorted into
    // parts, and the bake is filled in at the end, when the number of its triangles is known.
    std::vector<ColoredPart> partsOf(DWORD objectId, NMR::PLib3MFModelMeshObject* object) {
        DWORD vertexCount = 0;
        DWORD triangleCount = 0;
        check(NMR::lib3mf_meshobject_getvertexcount(object, &vertexCount), object);
        check(NMR::lib3mf_meshobject_gettrianglecount(object, &triangleCount), object);
        if (triangleCount == 0) {
            return {};
        }
        std::vector<NMR::MODELMESHVERTEX> vertices(vertexCount);
        std::vector<NMR::MODELMESHTRIANGLE> triangles(triangleCount);
        if (vertexCount > 0) {
            check(NMR::lib3mf_meshobject_getvertices(object, vertices.data(), vertexCount, nullptr),
                  object);
        }
        check(NMR::lib3mf_meshobject_gettriangleindices(object, triangles.data(), triangleCount,
                                                        nullptr),
              object);
        std::vector<TriangleLook> looks = triangleLooksOf(object, triangleCount);
        const std::size_t gradients = static_cast<std::size_t>(
            std::count_if(looks.begin(), looks.end(),
                          [](const TriangleLook& look) { return look.cornerColors.has_value(); }));
        // Past 4,194,304 triangles with differing corners all of them are averaged, not just the
        // surplus. This has to happen before the keys are made, so that these triangles go into
        // flat parts.
        if (bakeCellSide(gradients) == 0) {
            for (TriangleLook& look : looks) {
                if (look.cornerColors) {
                    look.color = meanColorOf(*look.cornerColors);
                    look.cornerColors.reset();
                }
            }
        }

        // Flat colours by colour, images by texture, and all corner colours in one bake.
        enum class Kind { Flat, Textured, Baked };
        using PartKey = std::tuple<Kind, ColorKey, DWORD>;
        std::vector<ColoredPart> parts;
        // Holds indices and not pointers, because `parts` may move its elements as it grows.
        std::map<PartKey, std::size_t> partOfKey;
        // For each flat part, where an object vertex went in that part's positions. It is indexed
        // like `parts`, so image parts before a flat one leave an empty entry that is not used.
        std::vector<std::vector<std::uint32_t>> newIndexOf;
        // One entry per triangle of the baked part, in the order of its positions;
        // bakeCornerColors adds three coordinates per entry, and the two lists have to stay in
        // step.
        std::vector<std::array<glm::vec3, 3>> bakedCorners;
        for (DWORD t = 0; t < triangleCount; ++t) {
            const NMR::MODELMESHTRIANGLE& triangle = triangles[t];
            // A triangle naming a vertex the object lacks is left out, since its index would read
            // past the end of `vertices`. `looks` is still read by t, so skipping does not shift
            // the colours of the others.
            if (std::any_of(std::begin(triangle.m_nIndices), std::end(triangle.m_nIndices),
                            [vertexCount](DWORD index) { return index >= vertexCount; })) {
                continue;
            }
            const TriangleLook& look = looks[t];
            const PartKey key = look.cornerColors ? PartKey{Kind::Baked, std::nullopt, 0}
                                : look.textureId != 0
                                    ? PartKey{Kind::Textured, std::nullopt, look.textureId}
                                    : PartKey{Kind::Flat, keyOf(look.color), 0};
            auto known = partOfKey.find(key);
            if (known == partOfKey.end()) {
                known = partOfKey.emplace(key, parts.size()).first;
                ColoredPart part;
                if (look.cornerColors) {
                    part.image = EmbeddedImage{
                        "corner colours of object " + std::to_string(objectId), {}, true};
                } else if (look.textureId != 0) {
                    part.image = textureImage(look.textureId);
                } else {
                    part.color = look.color;
                    // The part is not pushed yet, so parts.size() is the index it is about to get.
                    // UINT32_MAX marks vertices not copied so far.
                    newIndexOf.resize(parts.size() + 1);
                    newIndexOf[parts.size()].assign(vertexCount, UINT32_MAX);
                }
                parts.push_back(std::move(part));
            }
            // Taken after the push above, which may have moved the elements.
            ColoredPart& part = parts[known->second];
            const auto positionOf = [&](DWORD index) {
                const float* p = vertices[index].m_fPosition;
                return glm::vec3(p[0], p[1], p[2]);
            };
            if (part.image) {
                // Corners of an image keep their own coordinates: no vertex is shared.
                for (std::size_t k = 0; k < 3; ++k) {
                    // The index is the position count before the push, so these parts simply count
                    // 0, 1, 2 and on.
                    part.triangleIndices.push_back(
                        static_cast<std::uint32_t>(part.positions.size()));
                    part.positions.push_back(positionOf(triangle.m_nIndices[k]));
                    // Baked corners get their coordinates later: where a cell lies depends on the
                    // size of the whole grid.
                    if (!look.cornerColors) {
                        part.texCoords.push_back(look.texCoords[k]);
                    }
                }
                if (look.cornerColors) {
                    bakedCorners.push_back(*look.cornerColors);
                }
                continue;
            }
            std::vector<std::uint32_t>& remap = newIndexOf[known->second];
            for (const DWORD index : triangle.m_nIndices) {
                // A vertex is copied the first time this part uses it. Triangles 5 7 9 and 7 5 2
                // give the positions of 5, 7, 9, 2 and the indices 0 1 2 and 1 0 3, so a part does
                // not carry vertices that belong to other colours.
                if (remap[index] == UINT32_MAX) {
                    remap[index] = static_cast<std::uint32_t>(part.positions.size());
                    part.positions.push_back(positionOf(index));
                }
                part.triangleIndices.push_back(remap[index]);
            }
        }
        for (ColoredPart& part : parts) {
            // At most one part matches, as all corner colours of an object share one key;
            // `bakedCorners` belongs to it alone.
            if (part.image && part.image->exact) {
                bakeCornerColors(bakedCorners, part);
            }
        }
        return parts;
    }

    // Not owned: the handle in readThreeMfScene holds the model and has to outlive this object.
    NMR::PLib3MFModel* model_;
    // Millimetres per model unit, applied once in build at the top of each placement and not again
    // for components.
    float scale_;
    // Triangles placed so far over the whole build, held against kMaxBuiltTriangles.
    std::size_t builtTriangles_ = 0;
    // Parts by object id, unplaced and unscaled.
    std::map<DWORD, std::vector<ColoredPart>> parts_;
    // Keyed by group id and index in the group; an empty value records a lookup that found no
    // colour.
    std::map<std::pair<DWORD, DWORD>, std::optional<glm::vec3>> baseColors_;
    std::map<DWORD, std::optional<EmbeddedImage>> textures_;
    // The images some mesh of the reply already carries.
    std::set<std::string> sentImages_;
};

}  // namespace

// No std::exception leaves this function: failures come back as the reply's error. A file lib3mf
// cannot read also says through packageRefused whether another reader is worth trying, while a
// failure after that point leaves the flag alone.
ThreeMfScene readThreeMfScene(const std::string& path) {
    ThreeMfScene scene;
    try {
        NMR::PLib3MFModel* rawModel = nullptr;
        if (NMR::lib3mf_createmodel(&rawModel) != LIB3MF_OK || rawModel == nullptr) {
            throw ThreeMfFailure("lib3mf could not make a model");
        }
        // Declared before the reader and so released after it.
        const Lib3mfHandle model(rawModel);
        NMR::PLib3MFModelReader* rawReader = nullptr;
        check(NMR::lib3mf_model_queryreader(model.get(), "3mf", &rawReader), model.get());
        const Lib3mfHandle reader(rawReader);
        if (NMR::lib3mf_reader_readfromfileutf8(reader.get(), path.c_str()) != LIB3MF_OK) {
            DWORD code = 0;
            scene.reply.error = lastErrorOf(reader.get(), &code);
            scene.packageRefused = isPackageError(code);
            return scene;
        }
        DWORD unit = NMR::MODELUNIT_MILLIMETER;
        check(NMR::lib3mf_model_getunit(model.get(), &unit), model.get());
        ModelReading reading(model.get(), millimetresPerUnit(unit));
        // Set before build, so the count is still there when the build itself is refused; the
        // handler below clears the reply and nothing else.
        scene.objectTriangles = reading.objectTriangles();
        scene.reply.meshes = reading.build();
        scene.reply.loaded = true;
    } catch (const std::exception& failure) {
        // A fresh reply, so that the error never travels with meshes or with `loaded` set.
        scene.reply = LoaderReply{};
        scene.reply.error = failure.what();
    }
    return scene;
}

// lib3mf comes first, and the second reader gets the file only when the package itself was
// refused. If that one fails too, the caller sees lib3mf's error and not the second reader's.
LoaderReply readThreeMfFile(const std::string& path) {
    ThreeMfScene scene = readThreeMfScene(path);
    if (scene.packageRefused) {
        LoaderReply fallback = readPlacedSceneFile(path);
        if (fallback.loaded) {
            for (SceneMesh& mesh : fallback.meshes) {
                const bool triangles = std::all_of(mesh.faceSizes.begin(), mesh.faceSizes.end(),
                                                   [](std::uint32_t size) { return size == 3; });
                // Meshes that bring their own normals, or have faces other than triangles, are
                // passed on unchanged.
                if (mesh.normals.empty() && triangles) {
                    flattenFaces(mesh);
                }
            }
            return fallback;
        }
    }
    // A member is not moved implicitly on return, so without std::move the meshes and their images
    // would be copied.
    return std::move(scene.reply);
}
