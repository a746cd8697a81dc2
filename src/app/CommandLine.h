// The program's command line: --help, --version and the model files "Open with" passes.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::vector<std::string> files;
    // The option refused, for Action::Refuse.
    std::string refusedOption;
};

// The arguments after the program's name. "--" ends the options; "-" alone is a file name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// "meshkeep " and the project's version.
std::string versionText();

// What --help prints.
std::string helpText();

// The one usage line, also written when an option is refused.
extern const char* const kUsageLine;

// The whole program from its arguments: prints and returns 0 for --help and --version, refuses
// an unknown option with exit status 2, and otherwise runs the window. Returns the exit status.
int runCommandLine(int argc, char** argv);
