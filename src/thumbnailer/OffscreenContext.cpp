// EGL on Mesa's surfaceless platform: a core-profile context that draws into framebuffer
// objects only, with no X server or Wayland compositor needed.
#include "thumbnailer/OffscreenContext.h"

#include <glad/gl.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>

namespace {

GLADapiproc eglProcedure(const char* name) {
    return reinterpret_cast<GLADapiproc>(eglGetProcAddress(name));
}

}  // namespace

OffscreenContext::OffscreenContext() {
    // A small picture gains nothing from the software renderer's thread per core, and thumbnails
    // are made several processes at a time; the user's own setting wins.
    setenv("LP_NUM_THREADS", "0", 0);
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
    if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        problem_ = "no surfaceless EGL display";
        return;
    }
    display_ = display;
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        problem_ = "EGL offers no OpenGL";
        return;
    }
    // Any surface type: the default asks for windows, which a surfaceless display has none of.
    const EGLint configWanted[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                   EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (eglChooseConfig(display, configWanted, &config, 1, &configs) != EGL_TRUE || configs < 1) {
        problem_ = "no EGL configuration for OpenGL";
        return;
    }
    const EGLint contextWanted[] = {EGL_CONTEXT_MAJOR_VERSION,
                                    3,
                                    EGL_CONTEXT_MINOR_VERSION,
                                    3,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                    EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextWanted);
    if (context == EGL_NO_CONTEXT) {
        problem_ = "no OpenGL 3.3 core context";
        return;
    }
    context_ = context;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        problem_ = "the OpenGL context cannot be made current without a surface";
        return;
    }
    if (gladLoadGL(eglProcedure) == 0) {
        problem_ = "the OpenGL functions cannot be loaded";
    }
}

OffscreenContext::~OffscreenContext() {
    if (display_ == nullptr) {
        return;
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != nullptr) {
        eglDestroyContext(display_, context_);
    }
    eglTerminate(display_);
    eglReleaseThread();
}
