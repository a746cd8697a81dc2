// The words of the main window's help: the "?" markers' tooltips and the Help window (F1).
#include "app/HelpTexts.h"

// Holds the words of the main window's help and arranges them as topics. Short texts and longer
// topic texts are plain string constants, and one table joins them: each row has a title, the long
// text and, where the topic has one, the short text. The functions at the end walk that table in
// order, keep title and long text, and hand the sections on to be made into one text. The same
// facts often stand in a short text, a topic and the key list, so a change of behaviour usually
// means editing more than one constant.
const char* const kViewerHelp =
    "Drag with the left mouse button to orbit around the model.\n"
    "Drag with the right or middle button, or Shift and the left one, to pan.\n"
    "Turn the mouse wheel to zoom in and out.\n"
    "Use WASDQE keys when the render window has focus to rotate the 3dObject.\n"
    "Press 1 to 7 to look from the front, back, left, right, top, bottom or the start view\n"
    "(also View / Look From); View / Up Axis stands models up by Z or by Y.\n"
    "Press Home or R to bring back the start view.";
// Two constants describe this area: this short one and kDatabaseTopicHelp, which sit in the same
// row of kHelpTopics.
const char* const kDatabaseHelp = "This shows the current database you're working out of";
// The compiler joins neighbouring literals with nothing between them, so a piece that breaks
// inside a sentence must carry the space itself, as "display " does here. Only \n starts a new
// line in the text.
const char* const kFileListHelp =
    "This is a list of all files loaded into selected database. Left click on one to display "
    "the 3d object in the render window.\n"
    "Right click on a file to get options to add tags and open the directory location of the "
    "file.";
const char* const kFileFilterHelp =
    "This will filter the file list displayed based on if any kind of match can be found for "
    "the given input";
const char* const kFitsInHelp =
    "Shows only the files that fit in a build volume, in millimetres, turned any way: "
    "200\u00d7200\u00d7180, 200 x 200 x 180, 200,200,180, or one number for a cube. Files not "
    "measured yet stay in the list, after the others.";
// The wording covers the plain case only; excluding a tag and the choice between any and all of
// the tags are explained in kSelectedTagsTopicHelp.
const char* const kTagListHelp =
    "This shows a list of tags loaded into the selected database. Double click on a tag to add "
    "it to a filter list.\n"
    "The filter list will filter the files in the file list window to only display files with "
    "the selected tags";

// One line for each entry, with three spaces between the keys and what they do. Several of these
// keys are named again in the topics below, such as Ctrl+O in kGettingStartedHelp and
// kFileMenuBarTopicHelp, so a changed shortcut has to be changed there too. Unlike the other
// constants above the unnamed namespace, this one is used as the long text of a topic, "Keys".
const char* const kKeysHelp =
    "Ctrl+O   File / Select Database\n"
    "Ctrl+I   File / Run File Loader\n"
    "Ctrl+R   File / Rescan Library\n"
    "Ctrl+Q   File / Quit\n"
    "Ctrl+Z   Edit / Undo: undoes the last change of tags\n"
    "F1   About / Help (this window)\n"
    "Ctrl+F   puts the keyboard in File Filter\n"
    "Alt+F, Alt+E, Alt+V, Alt+A   open the File, Edit, View and About menus; then the arrows "
    "and Enter "
    "choose an item, Escape closes the menu\n"
    "Escape   in Tag Filter or File Filter: clears what was typed\n"
    "Up, Down, Page Up, Page Down, Home, End   in the file list: select a line and show its "
    "model; Ctrl+Up and Ctrl+Down add the next line to the selection\n"
    "W A S D Q E and the arrows   in the render window: turn the model\n"
    "Home or R   in the render window: the start view\n"
    "Enter   in Add New Tag: saves; the arrows and Enter choose an offered tag name\n"
    "These keys work wherever the keyboard is, the render window included; the render window "
    "keeps only its own keys.";

namespace {

// The steps follow the order the program needs: the import in step 2 goes into the library opened
// in step 1. The four formats are also listed in helpText() in CommandLine.cpp, so a new format
// belongs in both places.
const char* const kGettingStartedHelp =
    "Meshkeep keeps a library of your model files (STL, OBJ, 3MF and PLY) in a database file "
    "of your choosing.\n"
    "1. File / Select Database (Ctrl+O) opens a library, or creates one when you type a new "
    "name.\n"
    "2. File / Run File Loader (Ctrl+I) asks for a folder and imports every model file "
    "below it. The names of the folders on each file's path become the file's tags.\n"
    "3. Narrow the file list with the tags, File Filter and Fits in, and click a file to see "
    "it in the render window.\n"
    "Resting the pointer on a blue \"?\" shows a short hint about the area beside it.";

// "None" is written out here but comes from kNoLibraryName in DatabaseSelection.cpp; the two must
// stay the same word. The clearing described is done by forgetShownLibrary there, which empties
// the inputs of File Filter and Tag Filter, the selected and excluded tags, and the model.
const char* const kDatabaseTopicHelp =
    "The top left names the library that is open, or \"None\". Opening another library clears "
    "the filters, the selected tags and the model shown.";

// The example shows why numbers go by value: compared character by character, "Part 10" would come
// before "Part 2", since 1 sorts before 2. The closing "(below)" relies on the tag list's menu
// being a later row of kHelpTopics.
const char* const kTagsTopicHelp =
    "The tags of the library: the folders its files lie in, and the tags you gave by hand. "
    "Double-click a tag to add it to Selected Tags; the file list then shows only the files "
    "that carry the selected tags. A click only highlights a tag; Up and Down move the "
    "highlight.\n"
    "Tags that every file carries (the folders above the one you imported) narrow nothing and "
    "are left out, unless View / Hide Tags on Every File is turned off. They are sorted by "
    "name, numbers by value (\"Part 2\" before \"Part 10\"), unless View / Sort Tags by "
    "Name is turned off.\n"
    "Right-click a tag for its menu (below).";

// The merge is the same rule that helpText() gives for the rename-tag verb: a new name that exists
// already joins the two tags. The window asks first, which the text has to keep saying, because a
// merged pair can only be parted again by Undo.
const char* const kTagListMenuTopicHelp =
    "Rename Tag\u2026: gives the tag a new name, typed in the Rename Tag window (Enter or "
    "Rename). A name that another tag has already merges the two, after you say so: every file "
    "that carried either carries the one name, once. A folder's tag that is renamed stays "
    "renamed: later imports give the files below that folder the new name.\n"
    "Delete Tag\u2026: takes the tag off every file and out of the library, after a question "
    "that names how many files carry it. The files stay in the library.\n"
    "Show Files: the file list shows the files that carry the tag, as choosing it alone in "
    "Selected Tags does.\n"
    "Edit / Undo (Ctrl+Z) takes back any of these changes.";

// "Holds" means anywhere in the name, not just at its start: typing "art" keeps "Part 2". This is
// unlike the names offered in Add New Tag, which must begin with what was typed.
const char* const kTagFilterTopicHelp =
    "Typing here narrows the tag list to the tags whose name holds what you typed, letter case "
    "aside. Escape clears it.";

// With tags A and B selected, a file carrying only A is listed under Match Any but not under Match
// All. The default here is any, while the shell's find verb asks for all of its --tag values
// unless --any is given, so the two helps differ on purpose of behaviour, not by mistake of
// wording. The sign shown before an excluded tag is U+2212, a true minus, which a search for a
// plain hyphen does not find.
const char* const kSelectedTagsTopicHelp =
    "The tags you chose from the tag list. Double-click a selected tag to take it away. Right-"
    "click the list for its menu:\n"
    "Match Any: a file is listed when it carries any of the selected tags (the default).\n"
    "Match All: a file is listed only when it carries every selected tag.\n"
    "Right-clicked on a tag, the menu also offers:\n"
    "Exclude: the files carrying this tag are taken out of the list; the tag is shown in red "
    "after a \"\u2212\". Choose Exclude again to take it back in.\n"
    "Remove: takes the tag off Selected Tags.\n"
    "The match mode is remembered, and the status bar names it.";

// The filter and the selected tags work together: a file has to pass both to stay in the list.
const char* const kFileFilterTopicHelp =
    "Typing here (Ctrl+F takes you there) narrows the file list to the files whose name holds "
    "what you typed, letter case aside, together with the selected tags. Escape clears it.";

// A model of 190 x 180 x 200 fits in 200 x 200 x 180, because its sides can be swapped among the
// axes: 180 goes to the height, and 190 and 200 to the other two. "Keeps the axes" rules out
// slanted positions, so a long thin part that would fit only along a diagonal is not promised.
// Files not measured yet pass here as they do for --fits in the shell.
const char* const kFitsInTopicHelp =
    "Type your printer's build volume in millimetres: 200\u00d7200\u00d7180, 200 x 200 x 180, "
    "200,200,180, or one number for a cube (decimals allowed). The file list then keeps only "
    "the files whose measured size fits in it turned any way that keeps the axes. Files not "
    "measured yet stay in the list, after the others. Text that is no sizes is refused in red "
    "above the input; an empty input filters nothing. The value is remembered.";

// The difference between highlighted and selected matters for Add Tags: after a Shift+click over
// five lines, only the clicked file counts as selected. "(below)" again needs the file menu's row
// to come later in the table.
const char* const kFilesTopicHelp =
    "The files of the library that the tags and the filters let through.\n"
    "Click a file to show its model in the render window and its tags under Tags for File; a "
    "double click does the same.\n"
    "Ctrl+click adds a file to the selection, or takes it out again, so that Add Tags tags "
    "several files at once. Shift+click highlights a range of lines, but only the clicked file "
    "counts as selected.\n"
    "Right-click a file for its menu (below); the selection stays as it is.\n"
    "Up, Down, Page Up, Page Down, Home and End select a line and show its model (click the "
    "list first to give it the keyboard); holding a key down runs through the list and shows "
    "the file it stops on.\n"
    "Resting the pointer on a line for a moment shows a large picture of the model beside the "
    "pointer; it goes when the pointer leaves the line, or on a click, a key or a scroll.\n"
    "With no library open, or a library without files, the list says what to do first.";

// The mark for a shortened name is the single character U+2026, not three full stops. Cutting in
// the middle leaves both the start and the end of a name readable.
const char* const kColumnsTopicHelp =
    "The list has the columns Name, Folder (the file's folder below the folder you imported), "
    "Size (the model's measured size in mm) and Triangles. Click a column's header to sort by "
    "it, and click it again to reverse the order; the arrow beside the column's name shows "
    "which way. Drag the edge between two headers to widen a column. A name too long for its "
    "column "
    "is shortened in the middle with \"\u2026\"; rest the pointer on the line for the whole "
    "path.";

// The text names the per-user config.ini for slicer= because loadConfiguration drops that setting
// from a config.ini in the working folder. The path given is the usual one; helpText() tells that
// $XDG_CONFIG_HOME can move it. That hand-made tags can be removed and folder tags cannot is the
// same rule as for the untag verb.
const char* const kFileMenuTopicHelp =
    "Open: opens the folder holding the file in your file manager.\n"
    "Open With Slicer: opens the file in the program named by [Tools] slicer= in your "
    "~/.config/meshkeep/config.ini, or, when none is named, in the desktop's program for that "
    "type of file.\n"
    "Add Tags: the Add New Tag window, which says how many files it tags: the selected files "
    "when you right-clicked one of them, else the file clicked. Type one or more tags, "
    "separated by commas; the library's tags that begin with what you typed are offered below "
    "the input (the arrows move through them, Enter takes one, Escape closes the list). Enter "
    "or Save saves, and Tag Save Results tells how it went; a save that succeeded closes the "
    "window.\n"
    "Remove Tags\u2026: the Remove Tags window lists the tags you gave the files by hand (the "
    "same files as Add Tags); tick the ones to take off and press Remove. The tags of the "
    "files' folders are never offered: they follow the folders. A tag that is then on no file "
    "leaves the tag list. Tag Remove Results tells how it went.\n"
    "Properties: a window with the file's name, folder, size on disk, modification time, the "
    "model's measured facts and fingerprint, its folder tags apart from the tags you gave it, "
    "and the buttons Open Folder and Open With Slicer.\n"
    "Remove from Library: takes the selected files (or the file clicked) out of the library, "
    "with their tags and facts, after asking. The files on disk are never touched: Meshkeep "
    "never deletes, moves or writes a model file.\n"
    "With several files selected the menu offers Add Tags, Remove Tags\u2026 and Remove from "
    "Library only. Without "
    "a library (files given on the command line) both are greyed, since tags belong to a "
    "library.";

// One menu choice, Hide Tags on Every File, governs both this list and the tag list, so this text,
// kTagsTopicHelp and kViewMenuTopicHelp describe the same switch.
const char* const kTagsForFileTopicHelp =
    "The tags of the file shown, including those you gave it by hand. Like the tag list, it "
    "leaves out the tags every file carries while View / Hide Tags on Every File is on.";

// The seven views are listed in key order: 1 is the front, 6 the bottom and 7 the start view.
// kViewerHelp and the Look From entry in kViewMenuTopicHelp use the same order, and a changed key
// has to be changed in each of them. The last line tells that keys not named here pass on to the
// menus, so a key newly taken by the render window has to be added above it.
const char* const kRenderWindowTopicHelp =
    "Shows the model of the file clicked, whole, in its colours, standing on a plate as it will "
    "be printed (Z up; View / Up Axis for models made Y-up), first seen from the front-left "
    "corner above and lit from above. Under it a grid in true millimetres (its step is named in "
    "the status bar), and in the corner an axis cross (X red, Y green, Z blue) that turns with "
    "the view.\n"
    "Drag with the left mouse button to orbit around the model; drag with the right or middle "
    "button, or Shift and the left one, to pan; turn the mouse wheel to zoom in and out.\n"
    "Click it to give it the keyboard; then:\n"
    "W and S, or Up and Down: turn the model about its horizontal axis.\n"
    "A and D, or Left and Right: turn it about its vertical axis.\n"
    "Q and E: turn it about the viewing axis.\n"
    "1 to 7: look from the front, back, left, right, top, bottom, or the start view (also View "
    "/ Look From).\n"
    "Home or R: back to the start view.\n"
    "Every other key still reaches the menus.";

// N, M and the 12 are samples inside fixed text; no real count is ever filled in here.
const char* const kStatusBarTopicHelp =
    "Under the render window.\n"
    "The model shown: its name, its size (x \u00d7 y \u00d7 z in mm) and its triangles; once "
    "measured, its volume and \"closed\", or \"not closed: may not print\" for a mesh with "
    "holes. Rest the pointer on it for the file's whole path. A file that cannot be shown is "
    "told here in red, in plain words.\n"
    "Measuring N of M models: Meshkeep measures every model of the library once, in the "
    "background. Click this field to pause the measuring, and click it again to go on.\n"
    "The counts: how many of the library's files and tags the lists show, and the match mode "
    "of Selected Tags.\n"
    "Making 12 pictures\u2026 while the file list's pictures are being made, and Making "
    "pictures: N of M while View / Make Pictures for the Library runs, with the buttons Pause "
    "(Go On continues) and Stop.\n"
    "A field too narrow for its text shortens it with \"\u2026\"; its tooltip has the whole "
    "text.";

// The sizes are kept for the next start, so a user who drags a bar by accident finds it there
// again.
const char* const kPanesTopicHelp =
    "Drag the bars between the columns (tags, files, model), and the one between the file list "
    "and Tags for File, to give a pane more room. The window's size and the panes' sizes are "
    "remembered for the next start.";

// The ".db" rule is carried out in selectDatabaseCallback: a new library typed as "parts" becomes
// "parts.db", and "parts.db" stays as it is. A file that exists under the typed name is opened
// without the ending being added. The entry on Recent Databases matches openRecentLibrary, which
// also tells the user when a library has gone.
const char* const kFileMenuBarTopicHelp =
    "Run File Loader (Ctrl+I): imports a folder into the open library. Files already in the "
    "library are skipped, so running it again only adds what is new. Cancel in its progress "
    "window stops it and leaves the library as it was. Import Results then sums it up; when "
    "files were skipped, its Details button lists each with the reason.\n"
    "Rescan Library (Ctrl+R): walks again every folder the library was imported from and "
    "brings the library in line with the disk: new files are imported, a file moved or renamed "
    "keeps its tags and facts (its folder tags follow its new folder), and a file found nowhere "
    "is marked missing and kept with its tags. A folder that cannot be read (a drive not "
    "plugged in) marks nothing missing; Rescan Results names it. Cancel leaves the library as "
    "it was.\n"
    "Remove Missing Files: takes the files marked missing out of the library, with their tags "
    "and facts, after asking.\n"
    "Select Database (Ctrl+O): opens a library, or creates one when you type a name that does "
    "not exist (\".db\" is added).\n"
    "Recent Databases: the libraries opened last, the last first; choosing one opens it. One "
    "that no longer exists is taken off the list.\n"
    "Quit (Ctrl+Q): ends Meshkeep, as closing the window does.\n"
    "You can also drop a folder from your file manager onto the window to import it (Meshkeep "
    "asks first), or model files to look at them.";

// Undo goes back one step only. After adding a tag and then renaming another, it takes back the
// rename, and the added tag stays.
const char* const kEditMenuTopicHelp =
    "Undo (Ctrl+Z): takes back the last change of tags (Add Tags, Remove Tags\u2026, Rename "
    "Tag\u2026, Delete Tag\u2026), once: the files carry the tags they carried before, and a "
    "renamed folder's tag is its folder's again. It is greyed when there is nothing to undo: "
    "before the first change, after an undo, and after an import or another library is "
    "opened.";

// Names sort by the value of their numbers, so 38 comes before 108 although the character 3 sorts
// after 1. Show Duplicates and Show Missing Files are left by choosing them again, which is why
// each entry spells out the way back.
const char* const kViewMenuTopicHelp =
    "Sort Files By: Library Order (the order of the import), Name (\"Part 38\" before \"Part "
    "108\"), Folder (then the name), Size (the largest side), Triangles or Volume, each "
    "smallest first; files not measured yet come last. A click on a column's header chooses "
    "the same orders, and a second click reverses them.\n"
    "Show Duplicates: the list shows only the files that hold the same mesh as another file, "
    "each group under a heading line with its number of copies, size and triangles; the "
    "Folder column tells the copies apart, and the status bar says how many. Choose it again, "
    "or a tag, a filter or a sort order, to go back.\n"
    "Show Missing Files: the list shows only the files marked missing by Rescan Library "
    "(greyed, with \"(missing)\" after the name, as everywhere in the list). Choose it again "
    "to go back.\n"
    "Hide Tags on Every File: leaves out of the tag list and Tags for File the tags every file "
    "carries.\n"
    "Sort Tags by Name: sorts the tag list by name; off, it keeps the library's order.\n"
    "Thumbnails in List: starts every line of the file list with a small picture of its "
    "model.\n"
    "Make Pictures for the Library: makes the list's picture of every file of the library in "
    "the background (see the status bar's Pause and Stop).\n"
    "Up Axis: Z (as printed), the default, stands every model as slicers take it; Y (as "
    "modelled) stands models made with Y up. Remembered.\n"
    "Look From: Front, Back, Left, Right, Top, Bottom or Start View, as the keys 1 to 7 in the "
    "render window.\n"
    "The sort order and the four choices that are switched on or off are remembered.";

// F1 stands here and in kKeysHelp, where the same entry is called About / Help.
const char* const kAboutMenuTopicHelp =
    "Help (F1): this window.\n"
    "About: the program's version and credits.";

}  // namespace

// The order of the rows is the order of the sections in the Help window, and texts that say
// "(below)" depend on it. A nullptr in third place means the topic has no short text, so code that
// reads it has to test for that. The vector is filled while the program starts up, so it must not
// be read from the initializer of a global in another source file, which may run first.
const std::vector<HelpTopic> kHelpTopics = {
    {"Getting started", kGettingStartedHelp, nullptr},
    {"Database Currently Loaded", kDatabaseTopicHelp, kDatabaseHelp},
    {"Tags", kTagsTopicHelp, kTagListHelp},
    {"The tag list's menu (right click on a tag)", kTagListMenuTopicHelp, nullptr},
    {"Tag Filter", kTagFilterTopicHelp, nullptr},
    {"Selected Tags and their menu", kSelectedTagsTopicHelp, nullptr},
    {"File Filter", kFileFilterTopicHelp, kFileFilterHelp},
    {"Fits in (mm)", kFitsInTopicHelp, kFitsInHelp},
    {"Files", kFilesTopicHelp, kFileListHelp},
    {"The file list's columns", kColumnsTopicHelp, nullptr},
    {"The file menu (right click on a file)", kFileMenuTopicHelp, nullptr},
    {"Tags for File", kTagsForFileTopicHelp, nullptr},
    {"Render window", kRenderWindowTopicHelp, kViewerHelp},
    {"Status bar", kStatusBarTopicHelp, nullptr},
    {"Panes", kPanesTopicHelp, nullptr},
    {"File menu", kFileMenuBarTopicHelp, nullptr},
    {"Edit menu", kEditMenuTopicHelp, nullptr},
    {"View menu", kViewMenuTopicHelp, nullptr},
    {"About menu", kAboutMenuTopicHelp, nullptr},
    {"Keys", kKeysHelp, nullptr},
};

// Builds a fresh list on each call, so the caller may change its copy without touching the table.
std::vector<HelpSection> mainWindowHelpSections() {
    std::vector<HelpSection> sections;
    for (const HelpTopic& topic : kHelpTopics) {
        // The short text is left behind here; the Help window gets the title and the long text.
        sections.push_back({topic.title, topic.text});
    }
    return sections;
}

// Goes through the same sections as the window, so the plain text cannot drift from them.
std::string mainWindowHelpText() {
    return helpWindowText(mainWindowHelpSections());
}
