// What the main window's "?" markers tell, and the Help window's sections (F1).
#pragma once

#include <string>
#include <vector>

#include "widgets/HelpWindow.h"

// The short tooltips of the "?" markers beside the window's areas.
extern const char* const kViewerHelp;
extern const char* const kDatabaseHelp;
extern const char* const kFileListHelp;
extern const char* const kFileFilterHelp;
extern const char* const kFitsInHelp;
extern const char* const kTagListHelp;

// The Help window's section on the keys: every shortcut of the window.
extern const char* const kKeysHelp;

// One section of the help: its heading, its text, and the tooltip of the "?" marker beside the
// area it describes (null where no marker is).
struct HelpTopic {
    const char* title;
    const char* text;
    const char* marker;
};

// The Help window's sections, in the order it shows them.
extern const std::vector<HelpTopic> kHelpTopics;

// The sections the Help window shows, and their text as it shows it.
std::vector<HelpSection> mainWindowHelpSections();
std::string mainWindowHelpText();
