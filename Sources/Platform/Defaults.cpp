/*
 * Keeps named settings stores for each world, each backed by a JSON file under
 * Library/Preferences. The getters go through `object`, which reloads the file when its signature
 * has changed, then looks among the stored values first and the registered defaults second;
 * `Coerce` converts scalars to the type asked for. `set` and `remove` reload too, change the map,
 * rewrite the whole file and then post a notice. Methods ending in Locked rely on the caller
 * holding `lock_`, which guards both value maps and the load state.
 */
#include "Platform/Defaults.hpp"

#include "Platform/Components.hpp"
#include "Platform/Files.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Outside.hpp"
#include "Platform/Report.hpp"
#include "Platform/WriteFailures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

namespace Platform {

using nlohmann::json;

namespace Coerce {

static std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    return text;
}

// Text is judged by its first character after blanks, one sign and leading zeros: " +007" comes
// down to "7" and is true, "-0" comes down to nothing and is false, and "no" is false by its n.
bool boolean(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<long long>() != 0;
    if (value.is_number()) return value.get<double>() != 0.0;
    if (!value.is_string()) return false;
    auto text = skipSpace(value.get_ref<const std::string&>());
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    if (text.empty()) return false;
    char first = text.front();
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
}

long long integer(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number()) {
        double number = value.get<double>();
        // NaN has no defined result in the cast below, so it answers 0, as infinity does.
        if (!std::isfinite(number)) return 0;
        // The bounds lie just inside the range of long long, about 9.22e18, so the cast cannot
        // overflow: 1e300 gives 9200000000000000000, and -2.9 gives -2.
        return static_cast<long long>(std::trunc(std::clamp(number, -9.2e18, 9.2e18)));
    }
    if (!value.is_string()) return 0;
    std::string text(skipSpace(value.get_ref<const std::string&>()));
    // Reading stops at the first character that does not fit: "12px" gives 12, "abc" gives 0, and
    // a number out of range gives the nearest limit.
    return std::strtoll(text.c_str(), nullptr, 10);
}

double number(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return 0.0;
    std::string text(skipSpace(value.get_ref<const std::string&>()));
    return std::strtod(text.c_str(), nullptr);
}

std::optional<std::string> string(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_number()) {
        // The JSON form has enough digits to read back as the same double and keeps the point: 2.0
        // gives "2.0".
        auto text = value.dump();
        return text;
    }
    return std::nullopt;
}

} // namespace Coerce

namespace {

// Settings are a few levels deep and a few kilobytes large; a file past either bound is damage,
// not settings (Platform/Outside.hpp says why depth matters beyond the parse).
constexpr int maximumDepth = static_cast<int>(Outside::deepestJson);
constexpr std::size_t largestFile = 16 * 1024 * 1024;

enum class FileDamage { None, Unreadable, TooLarge, NotJson, NotAnObject, TooDeep };

constexpr std::pair<FileDamage, const char*> damageDescriptions[] = {
    {FileDamage::Unreadable, "cannot be read"},
    {FileDamage::TooLarge, "is larger than settings can be"},
    {FileDamage::NotJson, "is not valid JSON"},
    {FileDamage::NotAnObject, "does not hold a dictionary"},
    {FileDamage::TooDeep, "is nested deeper than settings can be"},
};

std::string describe(FileDamage damage) {
    for (auto [kind, text] : damageDescriptions)
        if (kind == damage) return text;
    return {};
}

FileDamage parseSettings(std::string_view bytes, json& parsed) {
    switch (Outside::parseJson(bytes, largestFile, parsed)) {
    case Outside::JsonDamage::TooLarge:
        return FileDamage::TooLarge;
    case Outside::JsonDamage::TooDeep:
        return FileDamage::TooDeep;
    case Outside::JsonDamage::NotJson:
        return FileDamage::NotJson;
    case Outside::JsonDamage::None:
        break;
    }
    // Valid JSON is not enough: a store needs keys at its root, so a bare list or number is damage
    // too.
    return parsed.is_object() ? FileDamage::None : FileDamage::NotAnObject;
}

// True when `value` has containers more than `levels` deep; walks with its own stack.
bool nestedDeeperThan(const json& value, int levels) {
    // The root is level 1 and only containers count: with `levels` at 2, [[1]] passes, while
    // [[[]]] reaches level 3 and answers true.
    std::vector<std::pair<const json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [item, level] = pending.back();
        pending.pop_back();
        if (!item->is_structured()) continue;
        if (level > levels) return true;
        for (const auto& child : *item)
            pending.emplace_back(&child, level + 1);
    }
    return false;
}

} // namespace

namespace {

// The world's domains, one store for each name, made when first named.
struct Domains {
    Lock lock;
    // Stores are added but not erased, and each sits behind its own pointer, so a reference from
    // `domain` stays good as more names come.
    std::map<std::string, std::unique_ptr<Defaults>> named;
};

} // namespace

Defaults::Defaults(std::string name) : name_(std::move(name)) {}

Defaults& Defaults::standard() {
    // The system names it after the running bundle; this program's is the build's bundle identifier.
    return domain(KESTROVA_BUNDLE_IDENTIFIER);
}

Defaults& Defaults::domain(const std::string& name) {
    auto& domains = shared<Domains>();
    std::unique_lock held(domains.lock);
    // A new name gets an empty pointer here. The lock spans lookup and creation, so two threads
    // cannot make two stores for one file.
    auto& entry = domains.named[name];
    if (!entry) entry = std::make_unique<Defaults>(name);
    return *entry;
}

// The home folder is asked for on each call, so the path follows it if it changes.
std::string Defaults::filePath() const {
    return Files::join(Files::join(Files::home(), "Library/Preferences"), name_ + ".json");
}

Defaults::Signature Defaults::currentSignature() const {
    Signature signature;
    signature.path = filePath();
    struct stat info {};
    if (::stat(signature.path.c_str(), &info) == 0) {
        // Seconds and nanoseconds join in one number: 5 s and 20 ns give 5000000020.
        signature.modified =
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
        signature.size = static_cast<long long>(info.st_size);
        signature.inode = info.st_ino;
    }
    return signature;
}

void Defaults::refreshLocked() {
    // Taken before the file is read: if the file changes in between, the next call sees another
    // signature and loads again.
    auto signature = currentSignature();
    if (loaded_ && *loaded_ == signature) return;
    // Recorded before the outcome is known, so a damaged file is parsed and reported once, not on
    // every read, until it changes.
    loaded_ = signature;
    *values_ = json::object();
    corruptOnDisk_ = false;
    if (signature.size < 0) return; // no file yet
    json parsed;
    auto damage = FileDamage::TooLarge;
    // An oversized file is not read at all; `damage` then keeps its first value, TooLarge.
    if (static_cast<unsigned long long>(signature.size) <= largestFile) {
        auto bytes = Files::read(signature.path);
        damage = bytes ? parseSettings(*bytes, parsed) : FileDamage::Unreadable;
    }
    if (damage == FileDamage::None) {
        *values_ = std::move(parsed);
        return;
    }
    corruptOnDisk_ = true;
    report("settings file " + signature.path + " " + describe(damage) +
           "; registered defaults apply, and it is kept beside as .corrupt when next written");
}

void Defaults::writeLocked() {
    auto path = filePath();
    Files::createDirectories(Files::parent(path));
    if (corruptOnDisk_ && Files::exists(path)) {
        // Keep what the user had before replacing it; never overwrite an earlier keepsake.
        std::string keep = path + ".corrupt";
        // With .corrupt and .corrupt.1 already there, the loop ends at .corrupt.2.
        for (int n = 1; Files::exists(keep); ++n)
            keep = path + ".corrupt." + std::to_string(n);
        Files::rename(path, keep);
    }
    // Values may hold text from outside (an application's name); invalid UTF-8 must not stop the write.
    auto written =
        Files::writeAtomicallySaying(path, values_->dump(2, ' ', false, json::error_handler_t::replace));
    if (written.written)
        corruptOnDisk_ = false;
    else
        reportWriteFailure(path, written.cause); // the change stays in memory, the old file on disk
    // Takes the store's own write as already loaded. After a failed write this also keeps the next
    // refresh from dropping the changed values, as long as the file stays as it is.
    loaded_ = currentSignature();
}

void Defaults::registerDefaults(const json& values) {
    if (!values.is_object() || nestedDeeperThan(values, maximumDepth)) return;
    std::unique_lock held(lock_);
    // Merges key by key: a later registration replaces the same key and leaves the others. Nothing
    // is written to disk or posted.
    for (auto& [key, value] : values.items())
        (*registered_)[key] = value;
}

std::optional<json> Defaults::object(const std::string& key) {
    std::unique_lock held(lock_);
    refreshLocked();
    if (auto found = values_->find(key); found != values_->end()) return *found;
    if (auto found = registered_->find(key); found != registered_->end()) return *found;
    return std::nullopt;
}

bool Defaults::boolean(const std::string& key) {
    auto value = object(key);
    return value && Coerce::boolean(*value);
}

long long Defaults::integer(const std::string& key) {
    auto value = object(key);
    return value ? Coerce::integer(*value) : 0;
}

double Defaults::number(const std::string& key) {
    auto value = object(key);
    return value ? Coerce::number(*value) : 0.0;
}

std::optional<std::string> Defaults::string(const std::string& key) {
    auto value = object(key);
    if (!value) return std::nullopt;
    return Coerce::string(*value);
}

std::optional<json> Defaults::array(const std::string& key) {
    auto value = object(key);
    if (!value || !value->is_array()) return std::nullopt;
    return value;
}

std::optional<json> Defaults::dictionary(const std::string& key) {
    auto value = object(key);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

std::optional<std::vector<std::string>> Defaults::stringArray(const std::string& key) {
    auto value = array(key);
    if (!value) return std::nullopt;
    std::vector<std::string> strings;
    for (auto& item : *value) {
        // One item that is not text makes the whole answer absent: ["a", 1] gives none, not ["a"].
        if (!item.is_string()) return std::nullopt;
        strings.push_back(item.get<std::string>());
    }
    return strings;
}

void Defaults::set(const std::string& key, json value) {
    // Null means removal; `remove` posts the notice itself.
    if (value.is_null()) {
        remove(key);
        return;
    }
    // The value sits one level inside the store; deeper than the file may be, it could not be read back.
    if (nestedDeeperThan(value, maximumDepth - 1)) {
        report("setting " + key + " of " + name_ + " refused: nested deeper than settings can be");
        return;
    }
    {
        std::unique_lock held(lock_);
        // The write below replaces the whole file, so changes made to it by others must be loaded
        // first or they would be lost.
        refreshLocked();
        (*values_)[key] = std::move(value);
        writeLocked();
    }
    // Posted once `lock_` is released, because an observer that reads a setting needs that lock.
    NotificationCenter::shared().post(Notifications::defaultsChanged, {{"domain", name_}});
}

// The registered default, if there is one, shows through again afterwards. A key that was not
// stored still causes a write and a notice.
void Defaults::remove(const std::string& key) {
    {
        std::unique_lock held(lock_);
        refreshLocked();
        values_->erase(key);
        writeLocked();
    }
    NotificationCenter::shared().post(Notifications::defaultsChanged, {{"domain", name_}});
}

// Holds the bytes to the same size, depth and root rules as a settings file, but touches no store.
std::optional<json> Defaults::decode(std::string_view bytes) {
    json parsed;
    if (parseSettings(bytes, parsed) != FileDamage::None) return std::nullopt;
    return parsed;
}

json Defaults::persistentValues() {
    std::unique_lock held(lock_);
    refreshLocked();
    // A copy made under the lock, without the registered defaults.
    return *values_;
}

} // namespace Platform
