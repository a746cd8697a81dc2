// Reading the command line and answering --help and --version without a window.
#include "app/CommandLine.h"

#include <iostream>

#include "app/MainWindow.h"

const char* const kUsageLine = "Usage: meshkeep [--help] [--version] [FILE...]";

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            line.files.push_back(argument);
        } else if (argument == "--") {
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
           "The settings are read from config.ini in the working folder when it holds one,\n"
           "otherwise from $XDG_CONFIG_HOME/meshkeep/config.ini (~/.config/meshkeep/), which the\n"
           "first start creates; the import logs then go to $XDG_STATE_HOME/meshkeep/\n"
           "(~/.local/state/meshkeep/).\n";
}

int runCommandLine(int argc, char** argv) {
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
