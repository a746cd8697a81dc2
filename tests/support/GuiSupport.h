#pragma once

#include <FL/Fl_Window.H>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Lets the toolkit handle events and redraw for a while.
void pumpEvents(double seconds = 0.2);

// Shows a window and waits until the X server has mapped and drawn it.
void showAndWait(Fl_Window& window);

// An RGB pixel read back from a shown window.
struct Pixel {
    unsigned char red, green, blue;
};

// Reads the window's pixels from the X server (what the user sees).
class WindowPixels {
public:
    explicit WindowPixels(Fl_Window& window);
    Pixel at(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> rgb_;
};

// Writes a screenshot of a shown window to the build's screenshots folder; returns its path.
std::filesystem::path saveScreenshot(Fl_Window& window, const std::string& name);

}  // namespace testing_support
