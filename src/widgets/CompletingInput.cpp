// The input that completes names from a list under it.
#include "widgets/CompletingInput.h"

#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Window.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Caps what one refresh adds to the list, since refreshOffer rebuilds it after each change of the
// text; names past the fiftieth match appear only once more letters narrow the search.
constexpr std::size_t kMostOfferedNames = 50;

std::string trimmedLeft(const std::string& text) {
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The comparison counts characters, not bytes, so the prefix's UTF-8 length is converted first:
// "Zoë" is 4 bytes but 3 characters, and passing 4 would compare one character too many.
bool beginsWithIgnoringCase(const std::string& name, const std::string& prefix) {
    if (name.size() < prefix.size()) {
        return false;
    }
    const int characters = fl_utf_nb_char(reinterpret_cast<const unsigned char*>(prefix.data()),
                                          static_cast<int>(prefix.size()));
    return fl_utf_strncasecmp(name.c_str(), prefix.c_str(), characters) == 0;
}

}  // namespace

// The input only borrows the list, whose callback holds a plain pointer to this input.
// FL_WHEN_RELEASE_ALWAYS makes a click on the already highlighted line call back too, which a
// double click needs.
CompletingInput::CompletingInput(int x, int y, int w, int h, const char* label,
                                 Fl_Hold_Browser& offerList)
    : Fl_Input(x, y, w, h, label), list(offerList) {
    list.hide();
    list.callback(listCallback, this);
    list.when(FL_WHEN_RELEASE_ALWAYS);
}

// An open offer is not rebuilt; the new names count from the next refreshOffer, which offers them
// in this case-insensitive order.
void CompletingInput::setKnownNames(std::vector<std::string> names) {
    knownNames = std::move(names);
    std::sort(knownNames.begin(), knownNames.end(), [](const std::string& a, const std::string& b) {
        return fl_utf_strcasecmp(a.c_str(), b.c_str()) < 0;
    });
}

void CompletingInput::setEnterAction(std::function<void()> action) {
    enterAction = std::move(action);
}

std::vector<std::string> CompletingInput::offeredNames() const {
    std::vector<std::string> names;
    // The qualified call is needed because Fl_Browser has its own visible(int line), which hides
    // the widget's.
    if (list.Fl_Widget::visible()) {
        for (int line = 1; line <= list.size(); ++line) {
            names.push_back(list.text(line));
        }
    }
    return names;
}

int CompletingInput::handle(int event) {
    if (event == FL_KEYBOARD) {
        const int key = Fl::event_key();
        const bool offering = list.Fl_Widget::visible();
        if (offering && (key == FL_Down || key == FL_Up)) {
            moveHighlight(key == FL_Down ? 1 : -1);
            return 1;
        }
        if (offering && key == FL_Escape) {
            closeOffer();
            return 1;
        }
        // Enter is consumed even when there is nothing to take or run. The offer is closed before
        // the action, so the action finds offeredNames empty.
        if (key == FL_Enter || key == FL_KP_Enter) {
            if (offering && list.value() > 0) {
                takeHighlighted();
            } else if (enterAction) {
                closeOffer();
                enterAction();
            }
            return 1;
        }
        // The text is copied because value() points into the buffer the base class edits.
        // Comparing afterwards keeps the offer and its highlight as they are when a key only moves
        // the cursor.
        const std::string before = value();
        const int used = Fl_Input::handle(event);
        if (before != value()) {
            refreshOffer();
        }
        return used;
    }
    if (event == FL_UNFOCUS) {
        // A click on the list takes the focus from the input: the list stays for that click.
        if (!Fl::event_inside(&list)) {
            closeOffer();
        }
    }
    const std::string before = value();
    const int used = Fl_Input::handle(event);
    // Pasted text arrives in an event of its own after the key that asked for it, so the keyboard
    // branch can't notice that change.
    if (event == FL_PASTE && before != value()) {
        refreshOffer();
    }
    return used;
}

void CompletingInput::listCallback(Fl_Widget*, void* input) {
    auto* self = static_cast<CompletingInput*>(input);
    // event_clicks() is 0 for a single click, which therefore only highlights; a double click
    // takes the name. Either way the focus returns to the input so that typing can go on.
    if (self->list.value() > 0 && Fl::event_clicks() > 0) {
        self->takeHighlighted();
    }
    if (self->visible()) {
        Fl::focus(self);
    }
}

// Gives the part after the last comma: "Ann, Bo" yields "Bo", and "Ann, " yields an empty text,
// for which refreshOffer offers nothing.
std::string CompletingInput::typedName() const {
    const std::string text = value();
    const std::size_t comma = text.rfind(',');
    return trimmedLeft(comma == std::string::npos ? text : text.substr(comma + 1));
}

void CompletingInput::refreshOffer() {
    const std::string typed = typedName();
    list.clear();
    if (!typed.empty()) {
        for (const std::string& name : knownNames) {
            // A name already typed in full needs no offer.
            if (name != typed && beginsWithIgnoringCase(name, typed)) {
                list.add(name.c_str());
                if (static_cast<std::size_t>(list.size()) == kMostOfferedNames) {
                    break;
                }
            }
        }
    }
    if (list.size() == 0) {
        closeOffer();
        return;
    }
    // The first match is highlighted at once, so Enter takes it without an arrow key.
    list.value(1);
    list.show();
    window()->redraw();
}

void CompletingInput::closeOffer() {
    if (list.Fl_Widget::visible()) {
        list.hide();
        list.clear();
        window()->redraw();
    }
}

// Stops at the first and last line instead of wrapping round, and scrolls only when the new line
// is out of view.
void CompletingInput::moveHighlight(int step) {
    const int line = std::clamp(list.value() + step, 1, list.size());
    list.value(line);
    if (!list.displayed(line)) {
        step > 0 ? list.bottomline(line) : list.topline(line);
    }
}

// Needs a highlighted line. With "Ann, bo" typed and "Bob" highlighted, "Ann," is kept and the
// result is "Ann, Bob". The list's text must be read before closeOffer clears it.
void CompletingInput::takeHighlighted() {
    const std::string text = value();
    const std::size_t comma = text.rfind(',');
    const std::string kept = comma == std::string::npos ? std::string() : text.substr(0, comma + 1);
    const std::string chosen = (kept.empty() ? kept : kept + " ") + list.text(list.value());
    value(chosen.c_str());
    position(size());
    closeOffer();
}
