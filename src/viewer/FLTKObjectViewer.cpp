#include "viewer/FLTKObjectViewer.h"

#include <FL/gl.h>

FLTKObjectViewer::FLTKObjectViewer(int x, int y, int w, int h) : Fl_Gl_Window(x, y, w, h) {
    label("3dObject Viewer");
}

FLTKObjectViewer::~FLTKObjectViewer() = default;

void FLTKObjectViewer::draw() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int FLTKObjectViewer::handle(int event) {
    return Fl_Gl_Window::handle(event);
}
