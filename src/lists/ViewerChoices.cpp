// The View menu's items for the render window, and the settings they remember.
#include "lists/ViewerChoices.h"

#include <FL/Fl_Menu_Bar.H>

#include <cstdint>
#include <iostream>

#include "text/TextConversions.h"
#include "viewer/FLTKObjectViewer.h"
#include "widgets/RememberedSettings.h"
#include "widgets/WidgetHandles.h"

namespace {

// Adds the View menu's items for the render window and carries each choice to objectViewer. An
// item's user data holds the enum's number itself, packed by upAxisData or viewSideData and
// unpacked in the matching callback. The up axis also goes to the settings, from which
// addViewerMenu ticks the right item and applyRememberedViewerChoices sets up the viewer; the side
// looked from is not remembered. While there is no viewer, the steps that need one are skipped.
const char* const kViewerSection = "Viewer";
const char* const kUpAxisKey = "upAxis";

struct SideItem {
    const char* path;
    ViewSide side;
};
const SideItem kSideItems[] = {
    {"&View/Look From/Front", ViewSide::Front},      {"&View/Look From/Back", ViewSide::Back},
    {"&View/Look From/Left", ViewSide::Left},        {"&View/Look From/Right", ViewSide::Right},
    {"&View/Look From/Top", ViewSide::Top},          {"&View/Look From/Bottom", ViewSide::Bottom},
    {"&View/Look From/Start View", ViewSide::Start},
};

}  // namespace

void* upAxisData(UpAxis up) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(up));
}

void* viewSideData(ViewSide side) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(side));
}

UpAxis rememberedUpAxis() {
    // "Y" and "y" both give Y; another text, such as "x", falls back to Z.
    return toLower(rememberedSetting(kViewerSection, kUpAxisKey, "z")) == "y" ? UpAxis::Y
                                                                              : UpAxis::Z;
}

void addViewerMenu(Fl_Menu_Bar& menuBar) {
    const UpAxis remembered = rememberedUpAxis();
    // Both items test the same value for different axes, so exactly one of the two starts ticked.
    menuBar.add("&View/Up Axis/Z (as printed)", 0, upAxisCallback, upAxisData(UpAxis::Z),
                FL_MENU_RADIO | (remembered == UpAxis::Z ? FL_MENU_VALUE : 0));
    menuBar.add("&View/Up Axis/Y (as modelled)", 0, upAxisCallback, upAxisData(UpAxis::Y),
                FL_MENU_RADIO | (remembered == UpAxis::Y ? FL_MENU_VALUE : 0));
    for (const SideItem& item : kSideItems) {
        menuBar.add(item.path, 0, lookFromCallback, viewSideData(item.side), 0);
    }
}

void upAxisCallback(Fl_Widget*, void* userData) {
    chooseUpAxis(static_cast<UpAxis>(reinterpret_cast<std::intptr_t>(userData)));
}

void chooseUpAxis(UpAxis up) {
    if (objectViewer) {
        objectViewer->setUpAxis(up);
    }
    // Outside the test for a viewer, so a choice made without one is still remembered.
    rememberSetting(kViewerSection, kUpAxisKey, up == UpAxis::Y ? "y" : "z");
}

void lookFromCallback(Fl_Widget*, void* userData) {
    if (objectViewer) {
        objectViewer->lookFrom(static_cast<ViewSide>(reinterpret_cast<std::intptr_t>(userData)));
    }
}

std::string applyRememberedViewerChoices() {
    if (!objectViewer) {
        return std::string();
    }
    objectViewer->model->upAxis = rememberedUpAxis();
    const std::string background = rememberedSetting("Graphics", "background", "");
    objectViewer->plainBackground = colourOfText(background);
    // An empty setting is no mistake and passes without a colour; only a text that is given but
    // yields no colour goes on to the sentence below.
    if (background.empty() || objectViewer->plainBackground) {
        return std::string();
    }
    const std::string problem = "[Graphics] background=" + background +
                                " is not a colour like #404040: the gradient is drawn";
    std::cerr << problem << std::endl;
    return problem;
}
