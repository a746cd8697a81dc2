// The program's one look: the scheme, the palette, the UI font, and where its windows appear.
#pragma once

#include <FL/Enumerations.H>

class Fl_Widget;
class Fl_Window;

// The size in pixels of the one UI font every widget, menu, tooltip and dialog is drawn in.
constexpr Fl_Fontsize kUiFontSize = 13;

// The list's selected lines: a muted blue that the list's dark text stays readable on.
Fl_Color listSelectionColour();

// Chooses the scheme, the palette, the UI font (the desktop's sans-serif) and the fallback fonts
// for the scripts it lacks, the tooltips' colours and the messages' font; done before the first
// window is shown, and again at no cost.
void applyLook();

// A list or text box of the program's look: flat, white, with the muted selection.
void styleList(Fl_Widget& list);

// Moves `window` (not yet shown, or shown) so that it is centred over the main window, the shown
// window that holds the status bar; over the screen where no main window is shown. Kept inside
// the screen's work area.
void centreOnMainWindow(Fl_Window& window);

// Centres `window` over the main window and shows it: how every window but the main one opens.
void showCentred(Fl_Window& window);
