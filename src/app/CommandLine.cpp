// Reading the command line and answering --help and --version without a window.
#include "app/CommandLine.h"

#include <iostream>

#include "app/LibraryVerbs.h"
#include "app/MainWindow.h"

// Turns the program's arguments into one of four outcomes: print the help, print the version,
// refuse an unknown option, or open the window with a list of files. A library verb in first place
// is split off before any option is parsed, and its arguments go whole to the verb's own code.
// Otherwise the parser fills a CommandLine value and a switch acts on it. The parser prints
// nothing itself; the output and the exit status come from that switch.
const char* const kUsageLine = "Usage: meshkeep [--help] [--version] [FILE...]";

// The first option that decides the outcome ends the reading, so the order counts: "--help --bad"
// gives the help, while "--bad --help" is refused.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // The length test comes before front(), which is undefined on an empty string. An empty
        // argument and a lone "-" both go in as files.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            line.files.push_back(argument);
        } else if (argument == "--") {
            // This "--" is dropped, not stored; after it even "--help", or a second "--", is a
            // file.
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (argument == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else {
            line.action = CommandLine::Action::Refuse;
            line.refusedOption = argument;
            return line;
        }
    }
    return line;
}

std::string versionText() {
    return std::string("meshkeep ") + MESHKEEP_VERSION;
}

// kLibraryVerbsUsage has to end its own last line, because the text joined after it starts without
// a line break.
std::string helpText() {
    return std::string(kUsageLine) +
           "\n"
           "Organizes 3D-printing model files (.stl, .obj, .3mf, .ply) in a library and shows "
           "them.\n"
           "\n"
           "  FILE...     list the model files without a library and show the first at once\n"
           "  --help      print this help and exit\n"
           "  --version   print the version and exit\n"
           "\n"
           "The library from a shell:\n" +
           kLibraryVerbsUsage +
           "The verbs work on the library file LIBRARY without a window, as the window's\n"
           "commands do, and are only known as the first argument (a model file named like a\n"
           "verb is opened as ./find):\n"
           "  import      imports the model files below FOLDER (a new LIBRARY is created)\n"
           "  rescan      brings the library in line with the folders it was imported from\n"
           "  find        prints the location of each file that passes every filter given:\n"
           "              --tag (all of them, or any with --any), --exclude, --name (part of\n"
           "              the name, any case), --fits (fits in the build volume, or not\n"
           "              measured), --missing, --duplicates; --json prints a JSON object a line\n"
           "  tag         gives the files the tag\n"
           "  untag       takes the hand-made tag off the files (never a folder tag)\n"
           "  rename-tag  renames the tag OLD; into an existing NEW it merges\n"
           "FILE arguments are paths on disk. A tag change is made to every file or, when\n"
           "one is not in the library, to none. Exit status: 0 done, 1 failed (also when\n"
           "the library stays busy), 2 a usage error.\n"
           "\n"
           "The settings are read from config.ini in the working folder when it holds one,\n"
           "otherwise from $XDG_CONFIG_HOME/meshkeep/config.ini (~/.config/meshkeep/), which the\n"
           "first start creates; the import logs then go to $XDG_STATE_HOME/meshkeep/\n"
           "(~/.local/state/meshkeep/).\n";
}

int runCommandLine(int argc, char** argv) {
    // The verbs are looked for in argv[1] alone; the argc test keeps a start without arguments
    // away from it.
    if (argc > 1 && isLibraryVerb(argv[1])) {
        return runLibraryVerb(std::vector<std::string>(argv + 1, argv + argc));
    }
    // With no arguments both pointers meet, the list is empty and the window starts without files.
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
        case CommandLine::Action::Help:
            std::cout << helpText() << std::flush;
            return 0;
        case CommandLine::Action::Version:
            std::cout << versionText() << std::endl;
            return 0;
        case CommandLine::Action::Refuse:
            std::cerr << "meshkeep: unknown option '" << line.refusedOption << "'\n"
                      << kUsageLine << std::endl;
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    return runMeshkeep(line.files);
}
