// A one-line input that offers, in a list under it, the known names that begin with the name
// being typed.
#pragma once

#include <FL/Fl_Input.H>

#include <functional>
#include <string>
#include <vector>

class Fl_Hold_Browser;

// The input completes the last of the comma-separated names it holds. Up and Down move through
// the offered names, Enter takes the highlighted one into the input, Escape closes the list;
// Enter with no list open runs `onEnter`.
class CompletingInput : public Fl_Input {
public:
    // `list` lies in the same window, under the input, and is shown only while it offers names.
    CompletingInput(int x, int y, int w, int h, const char* label, Fl_Hold_Browser& list);

    void setKnownNames(std::vector<std::string> names);
    void setEnterAction(std::function<void()> action);

    // The names offered now, in the list's order; empty while the list is closed.
    std::vector<std::string> offeredNames() const;

    int handle(int event) override;

private:
    static void listCallback(Fl_Widget* widget, void* input);
    void refreshOffer();
    void closeOffer();
    void moveHighlight(int step);
    void takeHighlighted();
    std::string typedName() const;

    Fl_Hold_Browser& list;
    std::vector<std::string> knownNames;
    std::function<void()> enterAction;
};
