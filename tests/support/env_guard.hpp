/*
 * Records each variable's earlier value, or the fact that it was unset, before set or unset
 * changes it. The destructor puts the values back in reverse order, so a name changed twice ends
 * up with its value from before the first change. Copying is deleted so the restore runs only
 * once. Because set and unset return the guard, calls can be chained.
 */
#pragma once
// Sets or unsets environment variables for one test and puts them back after.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace voxtane::test_support {

class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    EnvGuard& set(const std::string& name, const std::string& value) {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    EnvGuard& unset(const std::string& name) {
        save(name);
        unsetenv(name.c_str());
        return *this;
    }

private:
    void save(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        // The optional tells a variable that was unset apart from one set to an empty string, so
        // each is restored in its own way.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace voxtane::test_support
