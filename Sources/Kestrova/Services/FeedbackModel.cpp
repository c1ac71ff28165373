/*
 * Checks a feedback form, posts it as JSON and turns the answer into a phase the form can show.
 * send goes on only when canSend agrees and endpoint yields an address; it then moves to sending
 * and hands the request a callback on the main queue. That callback reports a transport failure
 * itself and gives other answers to handleReply, which ends in sent or failed. Phase changes pass
 * through setPhase, so observers hear of each one after it is stored.
 */
#include "Kestrova/Services/FeedbackModel.hpp"

#include "Kestrova/Services/Diagnostics.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Http.hpp"
#include "Platform/Outside.hpp"

#include <nlohmann/json.hpp>
#include <unicode/regex.h>

#include <algorithm>
#include <array>

namespace Kestrova {

const FeedbackKindInfo kFeedbackKinds[3] = {
    {FeedbackKind::bug, "bug", "Bug", "What did you do, what did you expect, and what happened instead?"},
    {FeedbackKind::feature, "feature", "Feature idea", "What would you like Kestrova to do, and where would you use it?"},
    {FeedbackKind::feedback, "feedback", "Feedback", "What works, what feels off, what would you change?"},
};

const FeedbackKindInfo& info(FeedbackKind kind) {
    // The kind's value is the index, so the rows must stand in the order of the enum: bug 0,
    // feature 1, feedback 2. A new kind needs its row at its own place.
    return kFeedbackKinds[static_cast<size_t>(kind)];
}

namespace FeedbackText {

namespace {

constexpr std::array<std::string_view, 2> kWhiteSpace = {" ", "\t"};
// Strings and not single characters, because some of these take several bytes in UTF-8: U+0085
// two, U+2028 and U+2029 three. Cutting one byte would leave a broken character.
constexpr std::array<std::string_view, 7> kLineBreaks = {"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"};

// The byte length of one piece to cut at the chosen end, or nothing when the text there is to be
// kept. It is never zero, which is what ends the loops in trimmed: a tab, a space, "hi" and U+2028
// lose 1 and 1 byte in front, then 3 at the back. With Trim::WhiteSpace the U+2028 stays.
std::optional<size_t> trimmable(std::string_view text, bool atEnd, Trim what) {
    auto matches = [&](std::string_view piece) { return atEnd ? text.ends_with(piece) : text.starts_with(piece); };
    for (auto piece : kWhiteSpace)
        if (matches(piece)) return piece.size();
    if (what == Trim::WhiteSpace) return std::nullopt;
    for (auto piece : kLineBreaks)
        if (matches(piece)) return piece.size();
    return std::nullopt;
}

} // namespace

std::string trimmed(std::string_view text, Trim what) {
    while (auto size = trimmable(text, false, what)) text.remove_prefix(*size);
    while (auto size = trimmable(text, true, what)) text.remove_suffix(*size);
    return std::string(text);
}

} // namespace FeedbackText

namespace {

using FeedbackText::Trim;
using FeedbackText::trimmed;

constexpr auto kTimeout = Platform::seconds(20);

bool matchesAddress(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
                              icu::UnicodeString::fromUTF8(text), 0, status);
    if (U_FAILURE(status)) return false;
    bool found = matcher.find(status);
    return U_SUCCESS(status) && found;
}

std::optional<std::string> textEntry(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string fieldDetails(const nlohmann::json& reply) {
    if (!reply.is_object()) return {};
    auto fields = reply.find("fields");
    if (fields == reply.end() || !fields->is_object()) return {};
    std::string details;
    for (auto& [key, value] : fields->items()) {
        // One value that is no string drops the details as a whole. Two good ones, email "invalid"
        // and title "too long", become "email: invalid title: too long".
        if (!value.is_string()) return {};
        details += (details.empty() ? "" : " ") + key + ": " + value.get<std::string>();
    }
    return details;
}

} // namespace

// The snapshot is taken once, so the text that diagnostics() returns is the text that send puts
// into the body.
FeedbackModel::FeedbackModel()
    : email(Prefs::shared()[Settings::feedbackEmail].value_or("")), diagnostics_(Diagnostics::summary()) {
    // A number stored under the key is no address.
    if (auto stored = Prefs::shared().stored(Settings::feedbackEmail); stored && !stored->is_string())
        email.clear();
}

bool FeedbackModel::emailLooksValid() const {
    auto address = trimmed(email, Trim::WhiteSpace);
    return address.empty() || matchesAddress(address);
}

bool FeedbackModel::canSend() const {
    return !trimmed(message, Trim::WhiteSpaceAndLineBreaks).empty() && phase_.is != Phase::Case::sending &&
           emailLooksValid();
}

std::optional<std::string> FeedbackModel::endpoint() {
    auto url = Platform::Bundle::main().infoString("KSFeedbackURL");
    if (!url) return std::nullopt;
    auto colon = url->find("://");
    if (colon == std::string::npos || colon == 0 || url->size() == colon + 3) return std::nullopt;
    return url;
}

void FeedbackModel::send() {
    auto url = endpoint();
    if (!canSend() || !url) {
        // A missing address is told even when the form is not ready; a form that is merely not
        // ready returns in silence.
        if (!url) setPhase(Phase::failed("No feedback address is configured in this build."));
        return;
    }
    // From here canSend is false, so a second press sends nothing until the answer has changed the
    // phase.
    setPhase(Phase::sending());
    auto address = trimmed(email, Trim::WhiteSpace);
    // Kept whether or not the report gets through; an empty address replaces the one remembered
    // before.
    Prefs::shared().set(Settings::feedbackEmail, address);

    nlohmann::json body = {
        {"type", std::string(info(kind).rawValue)},
        {"message", trimmed(message, Trim::WhiteSpaceAndLineBreaks)},
        {"source", "app"},
        {"appVersion", Diagnostics::appVersion()},
        {"osVersion", Diagnostics::osVersion()},
    };
    if (auto summary = trimmed(title, Trim::WhiteSpaceAndLineBreaks); !summary.empty()) body["title"] = summary;
    if (!address.empty()) body["email"] = address;
    if (includeDiagnostics) body["diagnostics"] = diagnostics_;

    Platform::Http::Request request;
    request.url = *url;
    request.method = "POST";
    request.timeout = kTimeout;
    request.headers = {{"Content-Type", "application/json"}, {"User-Agent", "Kestrova/" + Diagnostics::appVersion()}};
    // Bytes that are not valid UTF-8 become U+FFFD; the default handler would throw here, with the
    // phase left at sending.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A closed window's model still takes its answer.
    Platform::Http::send(std::move(request), Platform::Queue::main(),
                         [model = shared_from_this()](Platform::Http::Outcome outcome) {
                             if (!outcome.response) {
                                 model->setPhase(Phase::failed("Could not reach the feedback server. " +
                                                               outcome.error.value_or("")));
                                 return;
                             }
                             auto& response = *outcome.response;
                             model->handleReply(response.isHttp ? response.statusCode : 0, response.body);
                         });
}

void FeedbackModel::handleReply(int status, const std::string& body) {
    // The server's words, read within the bounds every outside JSON gets.
    auto reply = Platform::Outside::parseJson(body, body.size()).value_or(nullptr);
    if (!reply.is_object()) reply = nullptr;
    switch (status) {
    case 429: setPhase(Phase::failed("Too many reports in a short time. Try again in a few minutes.")); return;
    case 422: setPhase(Phase::failed("The report was not accepted. " + fieldDetails(reply))); return;
    // Only 201 is success: a 200 falls to the default and shows as failed. A missing ref still
    // counts as sent, with an empty text and "?" in the log.
    case 201: {
        auto ref = textEntry(reply, "ref");
        setPhase(Phase::sent(ref.value_or("")));
        Log::write("feedback sent: " + ref.value_or("?"));
        return;
    }
    default:
        setPhase(Phase::failed(
            textEntry(reply, "error").value_or("The server answered with status " + std::to_string(status) + ".")));
    }
}

void FeedbackModel::setPhase(Phase phase) {
    phase_ = std::move(phase);
    changed();
}

void FeedbackModel::changed() {
    observers_.notify();
}

std::shared_ptr<void> FeedbackModel::observe(std::function<void()> handler) {
    return observers_.add(std::move(handler));
}

} // namespace Kestrova
