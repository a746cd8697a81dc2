#pragma once

#include <FL/Fl_Gl_Window.H>

// The OpenGL render window of the main window.
class FLTKObjectViewer : public Fl_Gl_Window {
public:
    FLTKObjectViewer(int x, int y, int w, int h);
    ~FLTKObjectViewer() override;

    void draw() override;
    int handle(int event) override;
};
