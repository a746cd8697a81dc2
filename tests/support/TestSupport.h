#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TemporaryFolder.h"

namespace testing_support {

// Collects what is written to std::cout or std::cerr while it lives.
class CapturedStream {
public:
    explicit CapturedStream(std::ostream& stream);
    ~CapturedStream();
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::string text() const { return buffer_.str(); }
    std::vector<std::string> lines() const;

private:
    std::ostringstream buffer_;
    std::ostream& stream_;
    std::streambuf* previous_;
};

// Changes the working directory while it lives.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& folder);
    ~WorkingDirectory();

private:
    std::filesystem::path previous_;
};

struct ProcessResult {
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs a program with no arguments in a folder and collects its output and exit status.
ProcessResult runProgram(const std::string& program, const std::filesystem::path& workingFolder);

// Same, with arguments and with environment variables set ("NAME=value") or removed ("NAME").
ProcessResult runProgram(const std::string& program, const std::filesystem::path& workingFolder,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment);

std::string readFile(const std::filesystem::path& path);

// No child of this process is left unreaped.
bool noChildLeft();

// Sets an environment variable while it lives.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value);
    ~EnvironmentValue();
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    bool hadValue_ = false;
    std::string previous_;
};

// Names a parameterised case by its `name` field.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& testCase) const {
        return testCase.param.name;
    }
};

}  // namespace testing_support
