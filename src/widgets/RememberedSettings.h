// Choices the window remembers between runs (a menu choice, the last value of an input). The
// program installs where they are kept; until it does, nothing is remembered and every setting
// reads as its fallback.
#pragma once

#include <functional>
#include <string>

struct SettingsStore {
    std::function<std::string(const std::string& section, const std::string& key,
                              const std::string& fallback)>
        read;
    // False when the setting could not be kept (the store has said why).
    std::function<bool(const std::string& section, const std::string& key,
                       const std::string& value)>
        save;
};

// Replaces the store in use; an empty store forgets everything again.
void installSettingsStore(SettingsStore store);

std::string rememberedSetting(const std::string& section, const std::string& key,
                              const std::string& fallback);

bool rememberSetting(const std::string& section, const std::string& key, const std::string& value);
