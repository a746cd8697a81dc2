// The store of remembered choices the program installed.
#include "widgets/RememberedSettings.h"

#include <utility>

namespace {
// Holds the one store that every read and save here goes through, in a function-local static built
// on first use, so a call made while other statics are being built still finds it.
SettingsStore& installedStore() {
    static SettingsStore store;
    return store;
}
}  // namespace

void installSettingsStore(SettingsStore store) {
    installedStore() = std::move(store);
}

std::string rememberedSetting(const std::string& section, const std::string& key,
                              const std::string& fallback) {
    const SettingsStore& store = installedStore();
    return store.read ? store.read(section, key, fallback) : fallback;
}

bool rememberSetting(const std::string& section, const std::string& key, const std::string& value) {
    const SettingsStore& store = installedStore();
    // Without a save function the answer is false, so the caller knows the value was not kept.
    return store.save ? store.save(section, key, value) : false;
}
