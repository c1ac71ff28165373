/*
 * Turns a bundle's Info.plist into JSON values and works out which bundle is the main one. `read`
 * parses the property list with libplist, converts the tree through `toJson` and fills the
 * identifier and executable path from the result. `main` answers the bundle kept in the world's
 * services, and derives it from the running executable's path when that slot is empty.
 * `installMainBundle` writes the same slot under the same lock, so an installed bundle goes before
 * a derived one.
 */
#include "Platform/Bundle.hpp"

#include "Platform/Files.hpp"
#include "Platform/World.hpp"

#include <plist/plist.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace Platform {

namespace {

// Copies the tree by recursion; the result holds no pointer into the nodes, so the caller may free
// the plist afterwards.
nlohmann::json toJson(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return value;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        char* value = nullptr;
        // libplist allocates this text for the caller, so it is freed once `text` has its own
        // copy.
        plist_get_string_val(node, &value);
        std::string text = value ? value : "";
        std::free(value);
        return text;
    }
    case PLIST_ARRAY: {
        auto list = nlohmann::json::array();
        for (std::uint32_t index = 0; index < plist_array_get_size(node); ++index)
            list.push_back(toJson(plist_array_get_item(node, index)));
        return list;
    }
    case PLIST_DICT: {
        auto object = nlohmann::json::object();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // A null key marks the end of the dictionary. Key and iterator belong to the caller
            // and are freed here, while `value` still belongs to the tree.
            if (!key) break;
            object[key] = toJson(value);
            std::free(key);
        }
        std::free(iterator);
        return object;
    }
    default:
        return nullptr; // dates and data play no part in the values the program reads
    }
}

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

Bundle executableBundle() {
    auto executable = Files::executablePath();
    auto macOS = Files::parent(executable);
    auto contents = Files::parent(macOS);
    // For /Applications/X.app/Contents/MacOS/X, `macOS` ends in /Contents/MacOS and the parent of
    // `contents` is /Applications/X.app. If either test fails, or the Info.plist cannot be read,
    // the loose folder is the answer.
    if (macOS.ends_with("/Contents/MacOS") && Files::parent(contents).ends_with(".app"))
        if (auto bundle = Bundle::read(Files::parent(contents))) {
            bundle->executablePath = executable;
            return *bundle;
        }
    Bundle loose;
    loose.bundlePath = macOS;
    loose.executablePath = executable;
    return loose;
}

} // namespace

std::optional<std::string> Bundle::resource(const std::string& name, const std::string& ext) const {
    auto path = Files::join(bundlePath, "Contents/Resources/" + name + "." + ext);
    if (!Files::exists(path)) return std::nullopt;
    return path;
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
    auto found = info->find(key);
    // A value of another type counts as absent; it is not turned into text.
    if (found == info->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<Bundle> Bundle::read(const std::string& bundlePath) {
    auto bytes = Files::read(Files::join(bundlePath, "Contents/Info.plist"));
    if (!bytes || bytes->empty()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &root);
    if (!root) return std::nullopt;
    // From here on, every return frees the tree.
    std::unique_ptr<void, PlistFree> owned(root);
    if (plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
    Bundle bundle;
    bundle.bundlePath = bundlePath;
    bundle.info = toJson(root);
    // `infoString` searches `info`, so the converted values must be in place first.
    bundle.bundleIdentifier = bundle.infoString("CFBundleIdentifier");
    if (auto name = bundle.infoString("CFBundleExecutable"))
        bundle.executablePath = Files::join(bundlePath, "Contents/MacOS/" + *name);
    return bundle;
}

Bundle Bundle::main() {
    auto& services = *detail::currentWorld().services;
    {
        std::unique_lock held(services.lock);
        if (services.bundle) return *services.bundle;
    }
    auto bundle = executableBundle(); // reads files, which takes the services' lock itself
    std::unique_lock held(services.lock);
    // Another thread may have filled the slot while the lock was free; its bundle is kept and this
    // one dropped.
    if (!services.bundle) services.bundle = std::move(bundle);
    return *services.bundle;
}

void installMainBundle(std::optional<Bundle> bundle) {
    auto& services = *detail::currentWorld().services;
    std::unique_lock held(services.lock);
    services.bundle = std::move(bundle);
}

} // namespace Platform
