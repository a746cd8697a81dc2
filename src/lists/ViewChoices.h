// The View menu's choices and the "Fits in (mm):" input: what they do to the file list, and
// how they are remembered ([Browser] sortFiles, sortReversed, fileColumns and fitsIn).
#pragma once

#include <cstddef>
#include <string>

#include "lists/FileArrangement.h"

class Fl_Widget;

// The input's label, and what it says instead while its text is refused.
extern const char* const kFitsInLabel;
extern const char* const kFitsInRefusal;
// The refusal's label size: smaller, it stays within the input's width.
constexpr int kFitsInRefusalSize = 10;

// Typing in "Fits in (mm):".
void fitsInCallback(Fl_Widget* widget, void* userData);
// The work of a change of the fits-in text: refused nonsense is said by the input's label and
// filters nothing; a text that is not refused is remembered. The file list follows.
void fitsInChanged();
// The input's label and colour for `text`.
void showFitsInState(const FitsInText& text);

// View / "Sort Files By" items; the user data is the FileOrder, as from orderData. An order
// chosen there is smallest first.
void sortFilesCallback(Fl_Widget* widget, void* userData);
void* orderData(FileOrder order);
// Sorts the file list from now on as `sorting` says, remembers it and shows the list so.
void chooseFileOrder(FileSorting sorting);
// The order remembered for the file list.
FileSorting rememberedFileSorting();

// Remembers the widths of the file list's columns.
void rememberColumnWidths();

// View / "Show Duplicates": shows the duplicates, or, chosen again, the list as before.
void showDuplicatesCallback(Fl_Widget* widget, void* userData);
void toggleDuplicates();
// The status bar's words for the duplicates shown.
std::string duplicatesText(std::size_t groups, std::size_t files);
// The heading over a group of `copies` duplicates with `facts` (none when unknown):
// "3 copies · 30 × 30 × 30 mm · 3,414 triangles".
std::string duplicatesHeading(std::size_t copies, const FileFacts* facts);

// Takes the remembered choices into the window just built: the fits-in text, the order and the
// file list's column widths.
void applyRememberedViewChoices();
