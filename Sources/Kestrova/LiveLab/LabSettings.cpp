/*
 * Records the user's own setting values in a JSON file before an experiment changes them, and puts
 * them back when the holding object goes. Both holder classes follow one order: restore leftovers,
 * record, and on destruction give back. A locked, process-wide set of keys tells entries still in
 * use from those an earlier process left behind.
 */
#include "Kestrova/LiveLab/LabSettings.hpp"

#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Files.hpp"

#include "Platform/Components.hpp"
#include "Platform/Lock.hpp"

#include <nlohmann/json.hpp>

#include <mutex>
#include <set>

namespace Kestrova::LabSettings {

namespace Files = Platform::Files;

namespace {

constexpr std::size_t mostBytes = 64 * 1024;

std::string path() {
    return Files::join(SupportFolder::path(), fileName);
}

// Each key held: {"value": the user's own} or {"absent": true}.
nlohmann::json readKept() {
    auto read = Files::readBounded(path(), mostBytes);
    using Outcome = Files::BoundedRead::Outcome;
    if (read.outcome == Outcome::Missing) return nlohmann::json::object();
    auto kept = nlohmann::json::parse(read.bytes, nullptr, false);
    // Parsing with exceptions off gives a discarded value for bad JSON; valid JSON that is no
    // object, such as [1], is refused too. Moving the file aside keeps the next write from
    // replacing it.
    if (read.outcome != Outcome::Read || kept.is_discarded() || !kept.is_object()) {
        Files::rename(path(), path() + ".corrupt");
        Log::write(std::string("live: ") + fileName +
                   " unreadable: kept beside as .corrupt, nothing restored");
        return nlohmann::json::object();
    }
    return kept;
}

void writeKept(const nlohmann::json& kept) {
    // With nothing left to restore the file goes, and the next read starts from an empty object.
    if (kept.empty()) {
        Files::remove(path());
        return;
    }
    Files::writeAtomically(path(), kept.dump());
}

void putBack(const std::string& key, const std::optional<nlohmann::json>& value) {
    auto& store = Platform::Defaults::standard();
    if (value)
        store.set(key, *value);
    else
        store.remove(key);
}

// An entry without "value", such as {"absent": true}, gives nullopt, which makes putBack remove
// the key.
std::optional<nlohmann::json> entryValue(const nlohmann::json& entry) {
    if (entry.is_object() && entry.contains("value")) return entry["value"];
    return std::nullopt;
}

// The keys a run of this process holds now: what the file keeps of them is no leftover, and a
// second setting held by the same run must not put the first one back.
struct HeldHere {
    Platform::Lock lock;
    std::set<std::string> keys;
};

HeldHere& heldHere() {
    return Platform::shared<HeldHere>();
}

bool isHeldHere(const std::string& key) {
    auto& held = heldHere();
    std::lock_guard guard(held.lock);
    return held.keys.contains(key);
}

void noteHeld(const std::string& key, bool holding) {
    auto& held = heldHere();
    std::lock_guard guard(held.lock);
    if (holding)
        held.keys.insert(key);
    else
        held.keys.erase(key);
}

} // namespace

void restoreLeftover() {
    auto kept = readKept();
    bool restored = false;
    for (auto entry = kept.begin(); entry != kept.end();) {
        if (isHeldHere(entry.key())) {
            ++entry;
            continue;
        }
        putBack(entry.key(), entryValue(*entry));
        // erase returns the following entry, so this branch must not advance the iterator itself.
        entry = kept.erase(entry);
        restored = true;
    }
    if (!restored) return;
    writeKept(kept);
    Log::write("live: settings of an unfinished run put back");
}

namespace {

// The user's own value of the key, noted in the file until it is put back.
std::optional<Platform::JsonBox> keep(const std::string& key) {
    std::optional<Platform::JsonBox> saved;
    auto own = Platform::Defaults::standard().persistentValues();
    if (own.is_object() && own.contains(key)) saved = own[key];
    auto kept = readKept();
    kept[key] = saved ? nlohmann::json{{"value", **saved}} : nlohmann::json{{"absent", true}};
    // Recorded before the caller changes the setting: a process that ends in between leaves an
    // entry that merely restores the value already there.
    writeKept(kept);
    noteHeld(key, true);
    return saved;
}

// The setting is restored before its entry is dropped, so an interruption between the two only
// repeats the restore at the next launch. The key stays marked as held until the file no longer
// lists it.
void giveBack(const std::string& key, const std::optional<Platform::JsonBox>& saved) {
    putBack(key, saved ? std::optional<nlohmann::json>(**saved) : std::nullopt);
    auto kept = readKept();
    kept.erase(key);
    writeKept(kept);
    noteHeld(key, false);
}

} // namespace

Held::Held(std::string key, nlohmann::json value) : key_(std::move(key)) {
    // Must precede keep, which would otherwise take an unfinished run's value for the user's own
    // and overwrite the entry holding the real one.
    restoreLeftover();
    saved_ = keep(key_);
    Platform::Defaults::standard().set(key_, std::move(value));
}

Held::~Held() {
    giveBack(key_, saved_);
}

Kept::Kept(std::initializer_list<std::string> keys) {
    restoreLeftover();
    for (auto& key : keys)
        saved_.emplace_back(key, keep(key));
}

Kept::~Kept() {
    for (auto& [key, saved] : saved_)
        giveBack(key, saved);
}

} // namespace Kestrova::LabSettings
