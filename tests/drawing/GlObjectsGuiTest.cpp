#include <utility>

#include "drawing/GlObjects.h"
#include "viewer/ViewerGuiFixture.h"

namespace {

class GlOwner : public viewer_testing::ShownViewer {
protected:
    void SetUp() override {
        ShownViewer::SetUp();
        makeCurrent();
    }
};

// GL counts a name as a buffer or a texture once it has been bound.
GlBuffer boundBuffer() {
    GlBuffer buffer = GlBuffer::create();
    glBindBuffer(GL_ARRAY_BUFFER, buffer.name());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

GlTexture boundTexture() {
    GlTexture texture = GlTexture::create();
    glBindTexture(GL_TEXTURE_2D, texture.name());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

TEST_F(GlOwner, MovedObjectIsReleasedOnceByItsLastOwner) {
    GlBuffer first = boundBuffer();
    const unsigned int name = first.name();
    ASSERT_TRUE(glIsBuffer(name));
    {
        const GlBuffer second = std::move(first);
        EXPECT_EQ(second.name(), name);
        EXPECT_EQ(first.name(), 0u);
        first.reset();
        EXPECT_TRUE(glIsBuffer(name)) << "the moved-from owner deleted what it gave away";
    }
    EXPECT_FALSE(glIsBuffer(name));
    // A buffer made now may get the freed name again; the moved-from owner's end leaves it be.
    const GlBuffer third = boundBuffer();
    first = GlBuffer();
    EXPECT_TRUE(glIsBuffer(third.name()));
}

TEST_F(GlOwner, AssigningOverAnOwnerReleasesWhatItHeldAndForgettingReleasesNothing) {
    GlTexture kept = boundTexture();
    GlTexture replaced = boundTexture();
    const unsigned int keptName = kept.name();
    const unsigned int replacedName = replaced.name();
    replaced = std::move(kept);
    EXPECT_FALSE(glIsTexture(replacedName));
    EXPECT_TRUE(glIsTexture(keptName));
    EXPECT_EQ(replaced.name(), keptName);

    replaced.forget();
    EXPECT_EQ(replaced.name(), 0u);
    EXPECT_TRUE(glIsTexture(keptName));
    // Taken back, so that the test leaves nothing behind.
    GlTexture adopted(keptName);
    adopted.reset();
    EXPECT_FALSE(glIsTexture(keptName));
}

}  // namespace
