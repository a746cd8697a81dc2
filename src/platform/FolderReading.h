// Reading a folder's entries with the kind the directory read tells, without a stat of each.
#pragma once

#include <string>

namespace platform {

// What the directory read says an entry is; Unknown where the file system does not say.
enum class EntryKind { Folder, RegularFile, SymbolicLink, Unknown, Other };

// The entries of one folder, "." and ".." left out. Owns the open folder.
class FolderReader {
public:
    explicit FolderReader(const std::string& folder);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // The errno of opening the folder; 0 when it is open.
    int openError() const { return openError_; }
    // The next entry; false at the end, or after a failed read (readError tells it).
    bool next(std::string& name, EntryKind& kind);
    int readError() const { return readError_; }

private:
    void* folder_ = nullptr;
    int openError_ = 0;
    int readError_ = 0;
};

}  // namespace platform
