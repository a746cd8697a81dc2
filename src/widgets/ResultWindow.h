// The small window that tells the outcome of a command, and the list its Details button opens.
#pragma once

#include <FL/Fl_Window.H>

#include <memory>
#include <string>
#include <vector>

class Fl_Box;
class Fl_Button;
class Fl_Text_Buffer;
class Fl_Text_Display;

// What a result's Details button lists: one line per entry, and the log that holds them too.
struct ResultDetails {
    std::string title;
    std::vector<std::string> lines;
    // Where the lines were saved; empty when they were not.
    std::string savedIn;
};

// The lines of a result, in a scrollable window of their own, with the log they were saved in.
class DetailsWindow : public Fl_Window {
public:
    explicit DetailsWindow(const ResultDetails& details);
    ~DetailsWindow() override;

    Fl_Text_Display* lines() const { return lines_; }
    Fl_Box* savedIn() const { return savedIn_; }

private:
    // Outlives the display, which only points at it.
    std::unique_ptr<Fl_Text_Buffer> buffer_;
    Fl_Text_Display* lines_ = nullptr;
    Fl_Box* savedIn_ = nullptr;
};

// The message, an OK button that closes the window, and, when `details` has lines, a Details
// button that opens them.
class ResultWindow : public Fl_Window {
public:
    ResultWindow(const std::string& title, const std::string& message,
                 const ResultDetails& details);
    ~ResultWindow() override;

    Fl_Box* message() const { return message_; }
    Fl_Button* okButton() const { return okButton_; }
    // Null when there are no details.
    Fl_Button* detailsButton() const { return detailsButton_; }
    // The window of the details, once the button opened it.
    DetailsWindow* detailsWindow() const { return detailsWindow_.get(); }
    void showDetails();

private:
    static void detailsCallback(Fl_Widget* widget, void* data);

    ResultDetails details_;
    Fl_Box* message_ = nullptr;
    Fl_Button* okButton_ = nullptr;
    Fl_Button* detailsButton_ = nullptr;
    std::unique_ptr<DetailsWindow> detailsWindow_;
};

// A question or an alert titled with the program's name: the message and its buttons, the first
// rightmost. Escape and the window manager's close answer the first button, Enter the second
// where there is one, else the first.
class QuestionWindow : public Fl_Window {
public:
    QuestionWindow(const std::string& message, const std::vector<std::string>& buttons);

    // Shows the window centred over the main window and waits until it is answered; the index of
    // the button chosen.
    int ask();

    Fl_Box* message() const { return message_; }
    // The button of `index`, as given; null past the last.
    Fl_Button* button(std::size_t index) const;

private:
    static void answerCallback(Fl_Widget* widget, void* data);

    Fl_Box* message_ = nullptr;
    std::vector<Fl_Button*> buttons_;
    int answer_ = 0;
};
