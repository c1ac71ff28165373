#include "Kestrova/TextFields/EscLearning.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

namespace Kestrova {

namespace {

constexpr auto escCheckDelay = Platform::milliseconds(200);
using Count = std::int64_t;
// Longest part of an Esc field-kind key, in bytes.
constexpr std::size_t escKeyPartLimit = 128;

// At most `limit` bytes, cut before a character rather than inside one.
std::string capped(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    auto cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

// One field kind's counts, [left, stayed], when the stored entry has that shape.
std::optional<std::array<Count, 2>> countsIn(const nlohmann::json& entry) {
    if (!entry.is_array() || entry.size() != 2) return std::nullopt;
    std::array<Count, 2> counts{};
    for (std::size_t i = 0; i < 2; ++i) {
        auto& number = entry[i];
        if (number.is_number_unsigned()) {
            auto value = number.get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<Count>::max())) return std::nullopt;
            counts[i] = static_cast<Count>(value);
        } else if (number.is_number_integer()) {
            counts[i] = number.get<Count>();
            if (counts[i] < 0) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return counts;
}

bool sameElement(const std::optional<Platform::Element>& a, Platform::Element b) {
    return a && *a == b;
}

} // namespace

EscLearning::Decision EscLearning::decision(Platform::Element element) {
    // The parts come from other applications and end up as keys of a stored record: bounded.
    auto bundle = capped(AX::bundleIdentifier(element).value_or("?"), escKeyPartLimit);
    auto role = capped(AX::string(element, "AXRole").value_or("?"), escKeyPartLimit);
    auto subrole = capped(AX::string(element, "AXSubrole").value_or("-"), escKeyPartLimit);
    auto value = AX::string(element, "AXValue");
    bool multi = role == "AXTextArea" || (value && value->find('\n') != std::string::npos);
    bool web = false;
    auto current = AX::parent(element);
    for (int step = 0; current && step < 15 && !web; ++step) {
        web = AX::string(*current, "AXRole") == "AXWebArea";
        current = AX::parent(*current);
    }
    Decision decision;
    decision.key = bundle + "|" + role + "|" + subrole + "|" + (multi ? "multi" : "single") + "|" +
                   (web ? "web" : "native");
    constexpr std::array<std::string_view, 3> singleLineRoles = {"AXTextField", "AXSearchField", "AXComboBox"};
    decision.prior = !web && !multi && TextBridge::contains(singleLineRoles, std::string_view(role));
    decision.leaves = true;
    return decision;
}

void EscLearning::learn(Platform::Element element, const Decision& decision) {
    // What a password field does with Esc is nobody's record.
    if (TextBridge::isSecure(element)) return;
    Capture captured{element, AX::pid(element), AX::string(element, "AXRole"), AX::frame(element)};
    std::weak_ptr<EscLearning> weak = weak_from_this();
    queue_->asyncAfter(escCheckDelay, [weak, captured, decision] {
        auto self = weak.lock();
        if (!self) return;
        bool leaves = left(captured);
        self->record(decision.key, leaves);
        Log::write("esc-learn key=" + decision.key + " result=" + (leaves ? "leaves" : "stays") +
                   " prior=" + (decision.prior ? "yes" : "no"));
    });
}

bool EscLearning::left(const Capture& captured) {
    auto focused = AX::focusedElement();
    if (!focused) return true;
    if (!sameElement(focused, captured.element)) {
        // An application may replace the field's element and keep the field: same process, role
        // and frame.
        if (!captured.frame || AX::pid(*focused) != captured.pid) return true;
        if (AX::string(*focused, "AXRole") != captured.role) return true;
        if (AX::frame(*focused) != captured.frame) return true;
    }
    if (TextBridge::isSecure(*focused)) return true;
    if (TextBridge::contains(TextBridge::textRoles, AX::string(*focused, "AXRole"))) return false;
    return !AX::string(*focused, "AXValue").has_value();
}

void EscLearning::record(const std::string& key, bool leaves) {
    std::lock_guard held(recordLock_);
    auto& prefs = Prefs::shared();
    auto stored = prefs[Settings::escLearned];
    // Entry by entry: one entry of another shape (a hand edit, another writer) is reset, and the
    // others keep their counts.
    auto record = nlohmann::json::object();
    if (stored && stored->is_object())
        for (auto& [name, entry] : stored->items()) {
            auto counts = countsIn(entry).value_or(std::array<Count, 2>{0, 0});
            record[name] = nlohmann::json::array({counts[0], counts[1]});
        }
    auto counts = record.contains(key) ? *countsIn(record[key]) : std::array<Count, 2>{0, 0};
    auto& counted = counts[leaves ? 0 : 1];
    if (counted < std::numeric_limits<Count>::max()) ++counted;
    record[key] = nlohmann::json::array({counts[0], counts[1]});
    prefs.set(Settings::escLearned, std::move(record));
}

} // namespace Kestrova
