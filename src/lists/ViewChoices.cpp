// The View menu's callbacks, the fits-in input's callback and their remembered settings.
#include "lists/ViewChoices.h"

#include <FL/Fl_Input.H>

#include <cstdint>
#include <optional>
#include <vector>

#include "database/DatabaseCalls.h"
#include "lists/BrowserState.h"
#include "lists/LibraryFailures.h"
#include "lists/LibraryLists.h"
#include "lists/ModelStatus.h"
#include "text/TextOrder.h"
#include "widgets/Dialogs.h"
#include "widgets/RememberedSettings.h"
#include "widgets/StatusBar.h"
#include "widgets/WidgetHandles.h"

// Carries the fits-in text, the sort order and the duplicates toggle to the file list, and keeps
// the first two and the column widths as settings. A new text or order is taken up and remembered
// first; then refillFileList builds the list anew from the inputs, provided a database is loaded.
// Duplicates take another path: their files replace taggedFiles and go to the list under one
// heading per group. applyRememberedViewChoices reads the same settings back and needs fileBrowser
// and its input to exist already.
const char* const kFitsInLabel = "Fits in (mm):";
const char* const kFitsInRefusal = "Fits in: give sizes as 200\u00d7200\u00d7180";

namespace {

const char* const kSection = "Browser";
const char* const kFitsInKey = "fitsIn";
const char* const kSortKey = "sortFiles";
const char* const kReversedKey = "sortReversed";
const char* const kColumnsKey = "fileColumns";

void showFilesOfInputs() {
    // A null result leaves the list on screen as it is.
    if (FileList* files = buildFileList(queryOfInputs())) {
        showFileList(*files);
    }
}

void refillFileList() {
    if (databaseLoaded) {
        showFilesOfInputs();
    }
}

// Fills the file list with the groups of files that share a fingerprint and says in the status
// bar how many; when they cannot be read, says so and leaves the list as it was.
void showDuplicateFiles() {
    DuplicateFiles duplicates = databaseCalls->getDuplicateFiles();
    if (alertLibraryFailure(kLibraryReadFailure)) {
        return;
    }
    // Only the files are moved out; groupStarts and groups are still read below. Standing after
    // the failure check, this leaves taggedFiles untouched when the read fails.
    taggedFiles = std::move(duplicates.files);
    // The facts of a group's first file are every copy's.
    const FactsByFileUID* facts = databaseCalls->currentFileFacts();
    std::vector<ListHeading> headings;
    for (std::size_t group = 0; group < duplicates.groupStarts.size(); ++group) {
        const std::size_t first = duplicates.groupStarts[group];
        // A group ends where the next one starts, the last one at the end of the files: with
        // starts 0 and 3 and five files, the headings stand at 0 for 3 copies and at 3 for 2
        // copies.
        const std::size_t end = group + 1 < duplicates.groupStarts.size()
                                    ? duplicates.groupStarts[group + 1]
                                    : taggedFiles.size();
        const FileFacts* groupFacts =
            facts != nullptr ? facts->find(taggedFiles[first].fileUid) : nullptr;
        headings.push_back({first, duplicatesHeading(end - first, groupFacts)});
    }
    showFileList(taggedFiles, std::move(headings));
    fileBrowser->showsDuplicates = true;
    statusBarOf(fileBrowser.get())
        ->setCountsText(duplicatesText(duplicates.groups, taggedFiles.size()));
}

}  // namespace

void fitsInCallback(Fl_Widget*, void*) {
    toldToOpenLibraryFirst(false);
    fitsInChanged();
}

void showFitsInState(const FitsInText& text) {
    Fl_Input* fitsInInput = fileBrowser->fitsInInput;
    const bool refused = text.kind == FitsInText::Kind::Nonsense;
    // FLTK keeps the label's pointer, not a copy, so the comparison below is one of pointers and
    // works because both texts are constants that live as long as the program.
    const char* const label = refused ? kFitsInRefusal : kFitsInLabel;
    // A keystroke that leaves the label as it was need not redraw the whole window.
    if (fitsInInput->label() == label) {
        return;
    }
    fitsInInput->label(label);
    fitsInInput->labelcolor(refused ? FL_RED : FL_FOREGROUND_COLOR);
    // Smaller, the refusal stays within the input's width.
    fitsInInput->labelsize(refused ? kFitsInRefusalSize : FL_NORMAL_SIZE);
    fitsInInput->textcolor(refused ? FL_RED : FL_FOREGROUND_COLOR);
    // The label is drawn by the window around the input, not by the input.
    if (fitsInInput->window() != nullptr) {
        fitsInInput->window()->redraw();
    }
}

void fitsInChanged() {
    const std::string value = fileBrowser->fitsInInput->value();
    const FitsInText text = parseFitsIn(value);
    showFitsInState(text);
    // A half-typed refused text is no value the user meant to keep.
    if (text.kind != FitsInText::Kind::Nonsense) {
        rememberSetting(kSection, kFitsInKey, value);
    }
    // Runs for a refused text too, so that the list does not stay narrowed by the text that stood
    // there before.
    refillFileList();
}

void* orderData(FileOrder order) {
    // The enum's number itself travels in the pointer, so there is nothing to allocate or free;
    // sortFilesCallback casts it back, and the pointer must not be dereferenced.
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(order));
}

void sortFilesCallback(Fl_Widget*, void* userData) {
    chooseFileOrder(FileSorting(static_cast<FileOrder>(reinterpret_cast<std::intptr_t>(userData))));
}

void chooseFileOrder(FileSorting sorting) {
    fileBrowser->sorting = sorting;
    fileBrowser->redraw();
    rememberSetting(kSection, kSortKey, fileOrderSetting(sorting.order));
    rememberSetting(kSection, kReversedKey, sorting.reversed ? "1" : "0");
    refillFileList();
}

FileSorting rememberedFileSorting() {
    // With nothing remembered this is the order "library" stands for, not reversed; a stored value
    // other than exactly "1" also means not reversed.
    return FileSorting(fileOrderFromSetting(rememberedSetting(kSection, kSortKey, "library")),
                       rememberedSetting(kSection, kReversedKey, "0") == "1");
}

void rememberColumnWidths() {
    rememberSetting(kSection, kColumnsKey, columnWidthsSetting(fileBrowser->columnWidths()));
}

std::string duplicatesText(std::size_t groups, std::size_t files) {
    if (groups == 0) {
        return "No duplicates found";
    }
    // "files" needs no singular, as a group of duplicates holds at least two: the smallest result
    // is "1 group of duplicates, 2 files".
    return std::to_string(groups) + (groups == 1 ? " group" : " groups") + " of duplicates, " +
           std::to_string(files) + " files";
}

std::string duplicatesHeading(std::size_t copies, const FileFacts* facts) {
    std::string heading = withThousandsSeparators(copies) + " copies";
    if (facts != nullptr) {
        const MeasuredColumns measured = measuredColumnsOf(*facts);
        heading += " \u00b7 " + formatBoxSize(facts->sizeX, facts->sizeY, facts->sizeZ) + " mm";
        if (!measured.triangles.empty()) {
            heading += " \u00b7 " + measured.triangles +
                       (facts->triangles == 1 ? " triangle" : " triangles");
        }
    }
    return heading;
}

void showDuplicatesCallback(Fl_Widget*, void*) {
    toggleDuplicates();
}

void toggleDuplicates() {
    if (!databaseLoaded) {
        dialogs().alert("Please select or create a database before looking for duplicates.");
        return;
    }
    if (fileBrowser->showsDuplicates) {
        showFilesOfInputs();
    } else {
        showDuplicateFiles();
    }
}

void applyRememberedViewChoices() {
    fileBrowser->showsDuplicates = false;
    fileBrowser->sorting = rememberedFileSorting();
    // When the setting gives no widths, the browser keeps those it has.
    if (const std::optional<ColumnWidths> widths =
            columnWidthsFromSetting(rememberedSetting(kSection, kColumnsKey, ""))) {
        fileBrowser->setColumnWidths(*widths);
    }
    Fl_Input* fitsInInput = fileBrowser->fitsInInput;
    // Setting the value from code does not run the input's callback, so the label is brought into
    // line by hand below, and the list is not refilled here.
    fitsInInput->value(rememberedSetting(kSection, kFitsInKey, "").c_str());
    showFitsInState(parseFitsIn(fitsInInput->value()));
}
