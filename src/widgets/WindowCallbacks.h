// Callbacks shared by the program's small windows.
#pragma once

class Fl_Widget;

// A button callback whose user data is a window: hides that window.
void hideWindowCallback(Fl_Widget* widget, void* window);

class Fl_Window;

// Ends a small window being built with a "Close" button at `x`, `y` that hides it, and shows it
// modal, centred over the main window.
void showWithCloseButton(Fl_Window& window, int x, int y);
