/*
 * Runs parseCommandLine over a table of argument lists and compares the action, the files and the
 * refused option with what each row expects. A new rule of the command line needs only a new row.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    CommandLine::Action action;
    std::vector<std::string> files;
    std::string refusedOption;
};

class CommandLineParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesTheActionAndTheFiles) {
    const ParseCase& expected = GetParam();
    const CommandLine line = parseCommandLine(expected.arguments);
    EXPECT_EQ(line.action, expected.action);
    EXPECT_EQ(line.files, expected.files);
    EXPECT_EQ(line.refusedOption, expected.refusedOption);
}

using Action = CommandLine::Action;

// The first option decides: "--version --bogus" gives Version with nothing refused, while "--bogus
// --help" is refused despite the later help. Files given before an option are still listed. The
// "--" itself is not a file, but the words after it are, even with a leading dash.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineParse,
    testing::Values(
        ParseCase{"Nothing", {}, Action::Run, {}, ""},
        ParseCase{"FilesInOrder", {"/m/a.stl", "b.obj"}, Action::Run, {"/m/a.stl", "b.obj"}, ""},
        ParseCase{"HelpWinsOverFiles", {"a.stl", "--help"}, Action::Help, {"a.stl"}, ""},
        ParseCase{"ShortHelp", {"-h"}, Action::Help, {}, ""},
        ParseCase{"Version", {"--version", "--bogus"}, Action::Version, {}, ""},
        ParseCase{"UnknownOption", {"--bogus", "--help"}, Action::Refuse, {}, "--bogus"},
        ParseCase{"DashAloneIsAFile", {"-"}, Action::Run, {"-"}, ""},
        ParseCase{"DoubleDashEndsOptions",
                  {"--", "--help", "-x.stl"},
                  Action::Run,
                  {"--help", "-x.stl"},
                  ""}),
    testing_support::CaseName());

}  // namespace
