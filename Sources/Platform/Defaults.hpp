#pragma once
// Defaults: the user-defaults store, one domain per name.
//
// Reads look at the user's value first, then at the registered defaults (kept in memory, never
// written). The typed readers coerce as the system does: `boolean` takes numbers (non-zero) and
// strings starting with Y, y, T, t or a digit 1-9; `integer` and `number` take numbers, booleans and
// numeric strings; `string` takes strings and numbers; anything else reads as false, 0 or absent.
//
// A domain is persisted as a JSON object in ~/Library/Preferences/<domain>.json and re-read when
// that file changes, so every process of the same bundle shares one store. A corrupt or unreadable
// file, one larger than 16 MiB or one nested deeper than 64 levels, reads as empty (the registered
// defaults apply) and is reported once (Platform/Report.hpp); before the first write replaces it,
// it is kept beside as <domain>.json.corrupt. A value nested that deep is refused by `set` and
// `registerDefaults`. A write that fails keeps the change in memory and the old file on disk, and
// is reported (once a minute at most for the same cause). Each `set`/`remove` posts the
// defaults-changed notification synchronously, on the writer's thread, after the store has been
// updated.

#include "Platform/JsonBox.hpp"
#include "Platform/Lock.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Defaults {
  public:
    // The settings every application shares (the system's own, such as hiding the menu bar).
    static constexpr const char* globalDomain = "NSGlobalDomain";
    // The program's own domain, named by its bundle identifier; each of the world's domains is made
    // on first use and ends with the world.
    static Defaults& standard();
    static Defaults& domain(const std::string& name);

    const std::string& name() const { return name_; }
    std::string filePath() const;

    void registerDefaults(const nlohmann::json& values);

    std::optional<nlohmann::json> object(const std::string& key);
    bool boolean(const std::string& key);
    long long integer(const std::string& key);
    double number(const std::string& key);
    std::optional<std::string> string(const std::string& key);
    std::optional<nlohmann::json> array(const std::string& key);
    std::optional<nlohmann::json> dictionary(const std::string& key);
    std::optional<std::vector<std::string>> stringArray(const std::string& key);

    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

    // The user's own values, without registered defaults (the former-name migration copies them).
    nlohmann::json persistentValues();

    // A settings file's bytes as the store reads them: absent when the file counts as damaged.
    static std::optional<nlohmann::json> decode(std::string_view bytes);

    explicit Defaults(std::string name);

  private:
    struct Signature {
        std::string path;
        long long modified = -1;
        long long size = -1;
        unsigned long long inode = 0;
        bool operator==(const Signature&) const = default;
    };
    Signature currentSignature() const;
    void refreshLocked();
    void writeLocked();

    std::string name_;
    Lock lock_;
    JsonBox registered_ = JsonBox::object();
    JsonBox values_ = JsonBox::object();
    std::optional<Signature> loaded_;
    bool corruptOnDisk_ = false;
};

namespace Coerce {
bool boolean(const nlohmann::json& value);
long long integer(const nlohmann::json& value);
double number(const nlohmann::json& value);
std::optional<std::string> string(const nlohmann::json& value);
} // namespace Coerce

} // namespace Platform
