#pragma once

#include <map>
#include <string>
#include <utility>

#include "widgets/RememberedSettings.h"

namespace testing_support {

// A store of remembered settings kept in memory, installed for its lifetime; `values` holds
// what was saved (and what a test gives as already saved), by section and key.
class SettingsInMemory {
public:
    SettingsInMemory() {
        SettingsStore store;
        store.read = [this](const std::string& section, const std::string& key,
                            const std::string& fallback) {
            const auto found = values.find({section, key});
            return found != values.end() ? found->second : fallback;
        };
        store.save = [this](const std::string& section, const std::string& key,
                            const std::string& value) {
            values[{section, key}] = value;
            return true;
        };
        installSettingsStore(std::move(store));
    }
    ~SettingsInMemory() { installSettingsStore(SettingsStore()); }
    SettingsInMemory(const SettingsInMemory&) = delete;
    SettingsInMemory& operator=(const SettingsInMemory&) = delete;

    std::map<std::pair<std::string, std::string>, std::string> values;
};

}  // namespace testing_support
