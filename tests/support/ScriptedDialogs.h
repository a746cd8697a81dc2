#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <FL/Fl_Menu_Button.H>

#include "widgets/Dialogs.h"

namespace testing_support {

// Answers the program's dialogs from a script and records what was asked. Installed for its
// lifetime.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs() { setDialogs(this); }
    ~ScriptedDialogs() override { setDialogs(nullptr); }

    std::optional<std::string> chooseDirectory(const std::string& title) override {
        asked.push_back("directory: " + title);
        return nextFile();
    }

    std::optional<std::string> chooseSaveFile(const std::string& title,
                                              const std::string& filter) override {
        asked.push_back("save: " + title + " [" + filter + "]");
        return nextFile();
    }

    int choice(const std::string& question, const char* button0, const char* button1,
               const char* button2) override {
        asked.push_back("choice: " + question + " [" + (button0 ? button0 : "") + "|" +
                        (button1 ? button1 : "") + "|" + (button2 ? button2 : "") + "]");
        if (choices.empty()) {
            return 0;
        }
        const int answer = choices.front();
        choices.pop_front();
        return answer;
    }

    void alert(const std::string& message) override { asked.push_back("alert: " + message); }

    void result(const std::string& title, const std::string& message) override {
        asked.push_back("result: " + title + ": " + message);
    }

    void detailedResult(const std::string& title, const std::string& message,
                        const ResultDetails& details) override {
        result(title, message);
        resultDetails.push_back(details);
    }

    // Records the menu's item labels (and the greyed ones) and picks the item named by the next
    // menu answer, as a user's click would: an empty answer, or a greyed item, dismisses the menu.
    const Fl_Menu_Item* popup(Fl_Menu_Button& menu) override {
        std::vector<std::string> labels;
        std::vector<std::string> greyed;
        for (int i = 0; i < menu.size(); ++i) {
            const Fl_Menu_Item& item = menu.menu()[i];
            if (item.label() != nullptr) {
                labels.push_back(item.label());
                if (!item.active()) {
                    greyed.push_back(item.label());
                }
            }
        }
        menus.push_back(labels);
        greyedItems.push_back(greyed);
        const std::string answer = menuChoices.empty() ? "" : menuChoices.front();
        if (!menuChoices.empty()) {
            menuChoices.pop_front();
        }
        const Fl_Menu_Item* chosen = answer.empty() ? nullptr : menu.find_item(answer.c_str());
        if (chosen != nullptr && !chosen->active()) {
            chosen = nullptr;
        }
        menu.picked(chosen);
        return chosen;
    }

    // Answers for the file and directory choosers, in order; nullopt cancels.
    std::deque<std::optional<std::string>> files;
    std::deque<int> choices;
    std::deque<std::string> menuChoices;
    std::vector<std::vector<std::string>> menus;
    std::vector<std::vector<std::string>> greyedItems;
    std::vector<std::string> asked;
    // The details of each detailed result, in order.
    std::vector<ResultDetails> resultDetails;

private:
    std::optional<std::string> nextFile() {
        if (files.empty()) {
            return std::nullopt;
        }
        auto answer = files.front();
        files.pop_front();
        return answer;
    }
};

}  // namespace testing_support
