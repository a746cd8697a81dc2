// The Help window (F1).
#pragma once

#include <string>
#include <vector>

// A part of the help: a heading, shown in bold, over its text.
struct HelpSection {
    std::string heading;
    std::string text;
};

// The text the Help window shows for `sections`: each heading on a line of its own, its text
// below it, and a blank line after each section.
std::string helpWindowText(const std::vector<HelpSection>& sections);

// Shows `sections` in a window titled "Help", replacing the one shown before.
void showHelpWindow(const std::vector<HelpSection>& sections);
