// The View menu's choices for the render window: the up axis (remembered as [Viewer] upAxis)
// and the sides to look from, and the plain background [Graphics] background= may give.
#pragma once

#include <string>

#include "drawing/Camera.h"
#include "drawing/ModelDrawing.h"

class Fl_Menu_Bar;
class Fl_Widget;

// Adds View / Up Axis and View / Look From, the remembered up axis chosen.
void addViewerMenu(Fl_Menu_Bar& menuBar);

// View / Up Axis items; the user data is the UpAxis, as from upAxisData.
void upAxisCallback(Fl_Widget* widget, void* userData);
void* upAxisData(UpAxis up);
// Stands every model with `up` up from now on, the one shown at once, and remembers it.
void chooseUpAxis(UpAxis up);
// The up axis remembered; Z when none is, or what is there is neither "z" nor "y".
UpAxis rememberedUpAxis();

// View / Look From items; the user data is the ViewSide, as from viewSideData.
void lookFromCallback(Fl_Widget* widget, void* userData);
void* viewSideData(ViewSide side);

// Gives the render window the remembered up axis and the background of the settings. What is
// wrong with the background setting comes back in a sentence (the gradient is drawn instead);
// empty when nothing is.
std::string applyRememberedViewerChoices();
