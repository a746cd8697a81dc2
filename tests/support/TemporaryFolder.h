// A fresh folder removed with everything in it, shared by the tests and the benchmarks.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh folder named `prefix` and a unique ending, below `parent` (made when missing).
class TemporaryFolder {
public:
    explicit TemporaryFolder(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path(),
        const std::string& prefix = "meshkeep-test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes a file (creating its folders) and returns its path.
    std::filesystem::path write(const std::string& relativePath, const std::string& content) const;

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
