// Callbacks shared by the program's small windows.
#pragma once

class Fl_Widget;

// A button callback whose user data is a window: hides that window.
void hideWindowCallback(Fl_Widget* widget, void* window);
