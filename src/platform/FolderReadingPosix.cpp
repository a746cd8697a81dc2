// The POSIX folder read: readdir and its d_type.
#ifndef _WIN32

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "platform/FolderReading.h"

namespace platform {

namespace {

// Walks an open directory stream, one entry per call of next, and turns each entry's d_type into
// an EntryKind. The constructor keeps opendir's errno, and without an open stream next returns
// false at once and the destructor has nothing to close.
EntryKind kindOf(unsigned char type) {
    switch (type) {
        case DT_DIR:
            return EntryKind::Folder;
        case DT_REG:
            return EntryKind::RegularFile;
        case DT_LNK:
            return EntryKind::SymbolicLink;
        case DT_UNKNOWN:
            return EntryKind::Unknown;
        default:
            return EntryKind::Other;
    }
}

}  // namespace

FolderReader::FolderReader(const std::string& folder) {
    folder_ = opendir(folder.c_str());
    if (folder_ == nullptr) {
        openError_ = errno;
    }
}

FolderReader::~FolderReader() {
    if (folder_ != nullptr) {
        closedir(static_cast<DIR*>(folder_));
    }
}

bool FolderReader::next(std::string& name, EntryKind& kind) {
    if (folder_ == nullptr) {
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // a stale value must be cleared first.
        errno = 0;
        const dirent* entry = readdir(static_cast<DIR*>(folder_));
        if (entry == nullptr) {
            readError_ = errno;
            return false;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        // Copied, because a later readdir may overwrite the entry.
        name.assign(entry->d_name);
        kind = kindOf(entry->d_type);
        return true;
    }
}

}  // namespace platform

#endif
