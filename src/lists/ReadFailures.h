// What a model file that could not be read means for the person who chose it, in place of the
// reader's own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How much of a file's start plainReadFailure looks at.
constexpr std::size_t kReadFailureStartBytes = 134;

// The sentence the status bar says for a file that the reader refused with `readerError`: by
// the file's format (its extension in `location`), what the reader said, and the file's first
// bytes (`fileStart`, at most kReadFailureStartBytes) and size. A failure the table does not
// know gets its format's general sentence.
std::string plainReadFailure(const std::string& location, const std::string& readerError,
                             const std::string& fileStart, std::uint64_t fileSize);

// The same for the file at `location` as it is on disk now.
std::string plainReadFailureOf(const std::string& location, const std::string& readerError);
