/*
 * Keeps a process-wide table of window host factories by name, guarded by one mutex. Registering a
 * name again replaces its factory; creating looks the name up and returns null when it is unknown.
 */
#include "platform/window/WindowHost.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    // The transparent comparator lets lookups take a string_view without building a string.
    std::map<std::string, WindowHostFactory, std::less<>> factories;
};

Registry& TheRegistry() {
    static Registry* const pRegistry = new Registry; // outlives every static user
    return *pRegistry;
}

} // namespace

void RegisterWindowHost(std::string_view name, WindowHostFactory factory) {
    std::lock_guard guard(TheRegistry().mutex);
    TheRegistry().factories[std::string(name)] = std::move(factory);
}

bool IsWindowHostRegistered(std::string_view name) {
    std::lock_guard guard(TheRegistry().mutex);
    return TheRegistry().factories.find(name) != TheRegistry().factories.end();
}

std::unique_ptr<CWindowHost> CreateWindowHost(std::string_view name) {
    WindowHostFactory factory;
    {
        std::lock_guard guard(TheRegistry().mutex);
        auto it = TheRegistry().factories.find(name);
        if (it == TheRegistry().factories.end()) {
            return nullptr;
        }
        // Copied so the factory runs after the lock is released, letting it register or query
        // hosts itself.
        factory = it->second;
    }
    return factory();
}
