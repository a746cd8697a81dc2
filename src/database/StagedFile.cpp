// A staged file's name is cut from its location, not copied.
#include "database/StagedFile.h"

#include "text/StoredLocation.h"

namespace database {

StagedFile stagedFile(std::string_view location) {
    return StagedFile{location, location::fileNameView(location)};
}

}  // namespace database
