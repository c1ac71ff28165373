/*
 * Turns crash diagnostics into statistics events. didReceive walks the payloads, properties builds
 * each event's JSON, and prefixCharacters shortens the call stack without splitting a character.
 * The reporter keeps no state but a weak pointer to the statistics service, which owns it.
 */
#include "Kestrova/Services/CrashReporter.hpp"

#include "Kestrova/Services/Analytics.hpp"
#include "Platform/Outside.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

namespace Kestrova {

namespace {

// Counted in grapheme clusters, so the text may take more bytes than this.
constexpr size_t kCallStackCharacters = 7000;

bool isValidUtf8(std::string_view text) {
    auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 character;
        U8_NEXT(bytes, offset, length, character);
        // U8_NEXT yields a negative value for an ill-formed sequence.
        if (character < 0) return false;
    }
    return true;
}

} // namespace

std::string CrashReporter::prefixCharacters(std::string_view utf8, size_t maximum) {
    if (!isValidUtf8(utf8)) return {};
    if (utf8.size() <= maximum) return std::string(utf8); // fewer bytes than characters allowed
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        utext_close(text);
        return {};
    }
    characters->setText(text, status);
    int32_t end = characters->first();
    for (size_t count = 0; count < maximum; ++count) {
        int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) break;
        // Boundaries are byte offsets, as the iterator walks UTF-8 text. With a maximum of 2, a
        // two-byte letter followed by "ab" ends at 3, keeping the letter and the "a".
        end = next;
    }
    // The iterator reads through the UText, so it goes first.
    characters.reset();
    utext_close(text);
    return std::string(utf8.substr(0, static_cast<size_t>(end)));
}

nlohmann::json CrashReporter::properties(const Platform::CrashDiagnostic& diagnostic) {
    // Missing numbers become -1, so the keys are present in each report.
    return {{"signal", diagnostic.signal.value_or(-1)},
            {"exception_type", diagnostic.exceptionType.value_or(-1)},
            {"exception_code", diagnostic.exceptionCode.value_or(-1)},
            // The diagnostic's texts come from a file anyone could write.
            {"termination_reason", Platform::Outside::validUtf8(diagnostic.terminationReason.value_or(""))},
            {"crash_app_version", Platform::Outside::validUtf8(diagnostic.applicationVersion)},
            {"call_stack", prefixCharacters(diagnostic.callStackTree, kCallStackCharacters)}};
}

void CrashReporter::didReceive(const std::vector<Platform::DiagnosticPayload>& payloads) {
    auto analytics = analytics_.lock();
    // The service may be gone when the system delivers; the payloads are then dropped. Otherwise
    // track applies its own sending check.
    if (!analytics) return;
    for (auto& payload : payloads)
        for (auto& diagnostic : payload.crashDiagnostics)
            analytics->track("crash_report", properties(diagnostic));
}

} // namespace Kestrova
