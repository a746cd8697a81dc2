// The alerts that tell why an operation on the library failed, and their texts.
#include "lists/LibraryFailures.h"

#include "database/DatabaseCalls.h"
#include "widgets/Dialogs.h"

// Turns the outcome of the last library call into a text and shows it as an alert when that call
// failed, so it must be asked before another call replaces the outcome.
const char* const kLibraryBusyText =
    "The library is busy (another program is using it). Try again.";
const char* const kLibraryReadFailure = "The library could not be read: ";

std::string libraryFailureText(const std::string& context) {
    switch (databaseCalls->lastOutcome()) {
        case LibraryOutcome::Done:
            return std::string();
        case LibraryOutcome::Busy:
            return kLibraryBusyText;
        case LibraryOutcome::Failed:
            break;
    }
    // Only Failed comes here: Done and Busy have returned above, Busy without the context.
    return context + databaseCalls->lastFailure();
}

bool alertLibraryFailure(const std::string& context) {
    const std::string text = libraryFailureText(context);
    if (text.empty()) {
        return false;
    }
    dialogs().alert(text);
    return true;
}
