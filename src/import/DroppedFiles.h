// Files and folders dropped on the main window from a file manager.
#pragma once

#include <string>

// What a drop hands over: a folder is offered for import into the open library (the same
// import as File / Run File Loader); otherwise the first model file among the dropped ones is
// shown. Runs once the toolkit is back in its event loop, so the file manager's drop ends first.
void takeDroppedText(const std::string& text);

// The same at once.
void openDroppedText(const std::string& text);

// The question asked before a dropped folder is imported.
std::string importDroppedFolderQuestion(const std::string& folder);

extern const char* const kNoDroppedModelText;
