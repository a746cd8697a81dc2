// A 3MF package read with lib3mf: build items, nested components, units and colours.
#include "loader/ThreeMfReading.h"

#include <Common/NMR_ErrorConst.h>
#include <Model/COM/NMR_DLLInterfaces.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "loader/SceneReading.h"

namespace {

// More triangles than the reply and the viewer could hold; a build that repeats objects past it
// is refused instead of filling memory.
constexpr std::size_t kMaxBuiltTriangles = std::size_t(1) << 28;

struct Lib3mfRelease {
    void operator()(NMR::PLib3MFBase* instance) const { NMR::lib3mf_release(instance); }
};
using Lib3mfHandle = std::unique_ptr<NMR::PLib3MFBase, Lib3mfRelease>;

// Thrown inside this file only; readThreeMfScene turns it into the reply's error.
class ThreeMfFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
        default:
            return false;
    }
}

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
        default:
            return 1.0f;
    }
}

// A 3MF transform as a matrix on column vectors: rows of lib3mf's fields, translation last.
glm::mat4 matrixOf(const NMR::MODELTRANSFORM& transform) {
    glm::mat4 matrix(1.0f);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            matrix[column][row] = transform.m_fFields[row][column];
        }
    }
    return matrix;
}

glm::vec3 colorOf(BYTE red, BYTE green, BYTE blue) {
    return glm::vec3(red, green, blue) / 255.0f;
}

using ColorKey = std::optional<std::array<std::uint8_t, 3>>;

ColorKey keyOf(const std::optional<glm::vec3>& color) {
    if (!color) {
        return std::nullopt;
    }
    const auto byte = [](float value) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    };
    return std::array<std::uint8_t, 3>{byte(color->r), byte(color->g), byte(color->b)};
}

// Printed parts are mostly flat faces meeting at sharp edges: each triangle gets its own
// corners and its face's normal, as an STL file gives them.
void flattenFaces(SceneMesh& mesh) {
    std::vector<glm::vec3> corners;
    corners.reserve(mesh.faceIndices.size());
    for (const std::uint32_t index : mesh.faceIndices) {
        corners.push_back(mesh.positions[index]);
    }
    mesh.normals.assign(corners.size(), glm::vec3(0.0f));
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        const glm::vec3 cross =
            glm::cross(corners[t + 1] - corners[t], corners[t + 2] - corners[t]);
        const float length = glm::length(cross);
        const glm::vec3 normal =
            length > 0.0f && std::isfinite(length) ? cross / length : glm::vec3(0.0f);
        mesh.normals[t] = mesh.normals[t + 1] = mesh.normals[t + 2] = normal;
    }
    mesh.positions = std::move(corners);
    for (std::size_t i = 0; i < mesh.faceIndices.size(); ++i) {
        mesh.faceIndices[i] = static_cast<std::uint32_t>(i);
    }
}

// One mesh object's triangles, grouped by colour, in the object's own space.
struct ColoredPart {
    std::optional<glm::vec3> color;
    std::vector<glm::vec3> positions;
    std::vector<std::uint32_t> triangleIndices;
};

class ModelReading {
public:
    ModelReading(NMR::PLib3MFModel* model, float scale) : model_(model), scale_(scale) {}

    std::vector<SceneMesh> build() {
        std::vector<SceneMesh> meshes;
        NMR::PLib3MFModelBuildItemIterator* rawItems = nullptr;
        check(NMR::lib3mf_model_getbuilditems(model_, &rawItems), model_);
        const Lib3mfHandle items(rawItems);
        BOOL hasNext = false;
        check(NMR::lib3mf_builditemiterator_movenext(items.get(), &hasNext), items.get());
        while (hasNext) {
            NMR::PLib3MFModelBuildItem* rawItem = nullptr;
            check(NMR::lib3mf_builditemiterator_getcurrent(items.get(), &rawItem), items.get());
            const Lib3mfHandle item(rawItem);
            DWORD objectId = 0;
            check(NMR::lib3mf_builditem_getobjectresourceid(item.get(), &objectId), item.get());
            NMR::MODELTRANSFORM transform;
            check(NMR::lib3mf_builditem_getobjecttransform(item.get(), &transform), item.get());
            std::set<DWORD> path;
            addObject(objectId,
                      glm::scale(glm::mat4(1.0f), glm::vec3(scale_)) * matrixOf(transform), path,
                      meshes);
            check(NMR::lib3mf_builditemiterator_movenext(items.get(), &hasNext), items.get());
        }
        return meshes;
    }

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
        if (!path.insert(objectId).second) {
            throw ThreeMfFailure("the components of object " + std::to_string(objectId) +
                                 " contain the object itself");
        }
        NMR::PLib3MFModelResource* rawResource = nullptr;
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
                addObject(partId, placement * matrixOf(transform), path, meshes);
            }
        } else {
            throw ThreeMfFailure("object " + std::to_string(objectId) +
                                 " is neither a mesh nor made of components");
        }
        path.erase(objectId);
    }

    void addPlacedParts(DWORD objectId, NMR::PLib3MFModelMeshObject* object,
                        const glm::mat4& placement, std::vector<SceneMesh>& meshes) {
        auto known = parts_.find(objectId);
        if (known == parts_.end()) {
            known = parts_.emplace(objectId, partsOf(object)).first;
        }
        // A mirroring placement turns the triangles inside out unless their order turns too.
        const bool mirrored = glm::determinant(glm::mat3(placement)) < 0.0f;
        for (const ColoredPart& part : known->second) {
            builtTriangles_ += part.triangleIndices.size() / 3;
            if (builtTriangles_ > kMaxBuiltTriangles || meshes.size() >= kMaxReplyMeshes) {
                throw ThreeMfFailure("the build repeats its objects past what can be shown");
            }
            SceneMesh mesh;
            mesh.diffuseColor = part.color;
            mesh.positions.reserve(part.positions.size());
            for (const glm::vec3& position : part.positions) {
                mesh.positions.push_back(glm::vec3(placement * glm::vec4(position, 1.0f)));
            }
            mesh.faceSizes.assign(part.triangleIndices.size() / 3, 3);
            mesh.faceIndices = part.triangleIndices;
            if (mirrored) {
                for (std::size_t t = 0; t + 2 < mesh.faceIndices.size(); t += 3) {
                    std::swap(mesh.faceIndices[t + 1], mesh.faceIndices[t + 2]);
                }
            }
            flattenFaces(mesh);
            meshes.push_back(std::move(mesh));
        }
    }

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

    // A gradient over a triangle is shown as the mean of its corners' colours.
    static glm::vec3 meanColorOf(const NMR::MODELMESH_TRIANGLECOLOR_SRGB& corners) {
        glm::vec3 sum(0.0f);
        for (const NMR::MODELMESHCOLOR_SRGB& corner : corners.m_Colors) {
            sum += colorOf(corner.m_Red, corner.m_Green, corner.m_Blue);
        }
        return sum / 3.0f;
    }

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

    std::vector<std::optional<glm::vec3>> triangleColorsOf(NMR::PLib3MFModelMeshObject* object,
                                                           DWORD triangleCount) {
        const std::optional<glm::vec3> objectColor = defaultColorOf(object);
        std::vector<std::optional<glm::vec3>> colors(triangleCount, objectColor);
        NMR::PLib3MFPropertyHandler* rawHandler = nullptr;
        if (NMR::lib3mf_meshobject_createpropertyhandler(object, &rawHandler) != LIB3MF_OK ||
            rawHandler == nullptr) {
            return colors;
        }
        const Lib3mfHandle handler(rawHandler);
        for (DWORD t = 0; t < triangleCount; ++t) {
            NMR::eModelPropertyType type = NMR::MODELPROPERTYTYPE_NONE;
            if (NMR::lib3mf_propertyhandler_getpropertytype(handler.get(), t, &type) != LIB3MF_OK) {
                continue;
            }
            if (type == NMR::MODELPROPERTYTYPE_BASEMATERIALS) {
                DWORD groupId = 0, index = 0;
                if (NMR::lib3mf_propertyhandler_getbasematerial(handler.get(), t, &groupId,
                                                                &index) == LIB3MF_OK) {
                    colors[t] = baseMaterialColor(groupId, index);
                }
            } else if (type == NMR::MODELPROPERTYTYPE_COLOR) {
                NMR::MODELMESH_TRIANGLECOLOR_SRGB corners;
                if (NMR::lib3mf_propertyhandler_getcolor(handler.get(), t, &corners) == LIB3MF_OK) {
                    colors[t] = meanColorOf(corners);
                }
            }
        }
        return colors;
    }

    std::vector<ColoredPart> partsOf(NMR::PLib3MFModelMeshObject* object) {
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
        const std::vector<std::optional<glm::vec3>> colors =
            triangleColorsOf(object, triangleCount);

        std::vector<ColoredPart> parts;
        std::map<ColorKey, std::size_t> partOfColor;
        std::vector<std::vector<std::uint32_t>> newIndexOf;
        for (DWORD t = 0; t < triangleCount; ++t) {
            const NMR::MODELMESHTRIANGLE& triangle = triangles[t];
            if (std::any_of(std::begin(triangle.m_nIndices), std::end(triangle.m_nIndices),
                            [vertexCount](DWORD index) { return index >= vertexCount; })) {
                continue;
            }
            const ColorKey key = keyOf(colors[t]);
            auto known = partOfColor.find(key);
            if (known == partOfColor.end()) {
                known = partOfColor.emplace(key, parts.size()).first;
                parts.push_back(ColoredPart{colors[t], {}, {}});
                newIndexOf.emplace_back(vertexCount, UINT32_MAX);
            }
            ColoredPart& part = parts[known->second];
            std::vector<std::uint32_t>& remap = newIndexOf[known->second];
            for (const DWORD index : triangle.m_nIndices) {
                if (remap[index] == UINT32_MAX) {
                    remap[index] = static_cast<std::uint32_t>(part.positions.size());
                    const float* p = vertices[index].m_fPosition;
                    part.positions.emplace_back(p[0], p[1], p[2]);
                }
                part.triangleIndices.push_back(remap[index]);
            }
        }
        return parts;
    }

    NMR::PLib3MFModel* model_;
    float scale_;
    std::size_t builtTriangles_ = 0;
    std::map<DWORD, std::vector<ColoredPart>> parts_;
    std::map<std::pair<DWORD, DWORD>, std::optional<glm::vec3>> baseColors_;
};

}  // namespace

ThreeMfScene readThreeMfScene(const std::string& path) {
    ThreeMfScene scene;
    try {
        NMR::PLib3MFModel* rawModel = nullptr;
        if (NMR::lib3mf_createmodel(&rawModel) != LIB3MF_OK || rawModel == nullptr) {
            throw ThreeMfFailure("lib3mf could not make a model");
        }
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
        scene.objectTriangles = reading.objectTriangles();
        scene.reply.meshes = reading.build();
        scene.reply.loaded = true;
    } catch (const std::exception& failure) {
        scene.reply = LoaderReply{};
        scene.reply.error = failure.what();
    }
    return scene;
}

LoaderReply readThreeMfFile(const std::string& path) {
    ThreeMfScene scene = readThreeMfScene(path);
    if (scene.packageRefused) {
        LoaderReply fallback = readPlacedSceneFile(path);
        if (fallback.loaded) {
            for (SceneMesh& mesh : fallback.meshes) {
                const bool triangles = std::all_of(mesh.faceSizes.begin(), mesh.faceSizes.end(),
                                                   [](std::uint32_t size) { return size == 3; });
                if (mesh.normals.empty() && triangles) {
                    flattenFaces(mesh);
                }
            }
            return fallback;
        }
    }
    return std::move(scene.reply);
}

bool isThreeMfPath(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string extension = path.substr(path.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".3mf";
}
