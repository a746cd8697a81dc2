// The failure lines the database operations write on standard error.
#include <iostream>

#include "database/LookupSupport.h"
#include "platform/Platform.h"

namespace database {

void writeFailure(const std::string& text, const std::string& detail) {
    std::cerr << text << detail << std::endl;
}

void writeFailure(const std::string& text, const WideString& detail) {
    platform::writeWideLine(platform::ConsoleStream::Error, text, detail);
}

}  // namespace database
