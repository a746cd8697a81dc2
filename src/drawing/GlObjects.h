// GlObject: the one owner of a GL object's name, which deletes the object when it goes.
#pragma once

#include <utility>

// What a GL name names, which says how it is made and deleted.
enum class GlObjectKind {
    Buffer,
    VertexArray,
    Texture,
    Shader,
    Program,
    Framebuffer,
    Renderbuffer
};

// A new object of `kind` in the current context; a shader's stage is given to glCreateShader by
// its owner instead.
unsigned int createGlObject(GlObjectKind kind);
// Deletes the object `name` of `kind` in the current context.
void deleteGlObject(GlObjectKind kind, unsigned int name);

// Owns one GL object of the current context. The context that made it must be current when the
// owner goes (or is reset or assigned over); where that context has gone, taking its objects with
// it, `forget` drops the name instead. Copying is deleted; a moved-from owner holds nothing.
template <GlObjectKind Kind>
class GlObject {
public:
    GlObject() = default;
    explicit GlObject(unsigned int name) : name_(name) {}
    ~GlObject() { reset(); }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    GlObject(GlObject&& other) noexcept : name_(std::exchange(other.name_, 0u)) {}
    GlObject& operator=(GlObject&& other) noexcept {
        if (this != &other) {
            reset();
            name_ = std::exchange(other.name_, 0u);
        }
        return *this;
    }

    // A new object of this kind in the current context.
    static GlObject create() { return GlObject(createGlObject(Kind)); }

    unsigned int name() const { return name_; }
    // Deletes the object now; the owner then holds none.
    void reset() {
        if (name_ != 0) {
            deleteGlObject(Kind, name_);
            name_ = 0;
        }
    }
    // Lets go of the name without deleting: the context it lived in is gone.
    void forget() { name_ = 0; }

private:
    unsigned int name_ = 0;
};

using GlBuffer = GlObject<GlObjectKind::Buffer>;
using GlVertexArray = GlObject<GlObjectKind::VertexArray>;
using GlTexture = GlObject<GlObjectKind::Texture>;
using GlShader = GlObject<GlObjectKind::Shader>;
using GlProgram = GlObject<GlObjectKind::Program>;
using GlFramebuffer = GlObject<GlObjectKind::Framebuffer>;
using GlRenderbuffer = GlObject<GlObjectKind::Renderbuffer>;
