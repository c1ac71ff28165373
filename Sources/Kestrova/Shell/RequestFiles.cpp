#include "Kestrova/Shell/RequestFiles.hpp"

#include "Kestrova/SelfTest/IndicatorCapture.hpp"
#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Settings/UICapture.hpp"
#include "Platform/Files.hpp"
#include "Platform/Utf.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Kestrova::RequestFiles {

namespace Files = Platform::Files;

namespace {

bool isUtf8(const std::string& bytes) {
    // Malformed input comes back as U+FFFD, so only valid text survives the round trip.
    return Platform::toUtf8(Platform::toUtf16(bytes)) == bytes;
}

enum class Content { Text, Ignored };

// The request's content, once it is taken away; absent when there is none to act on. A request
// whose content is ignored is acted on whatever bytes it holds.
std::optional<std::string> take(const char* name, Content content = Content::Text) {
    auto path = Files::join(SelfTest::supportDir(), name);
    auto read = Files::readBounded(path, maximumBytes);
    using Outcome = Files::BoundedRead::Outcome;
    switch (read.outcome) {
    case Outcome::Missing:
    case Outcome::Unreadable:
        return std::nullopt;
    case Outcome::Link:
        Files::remove(path);
        Log::write(std::string(name) + " is a link: removed, not acted on");
        return std::nullopt;
    case Outcome::TooLarge:
        Files::remove(path);
        Log::write(std::string(name) + " is larger than " + std::to_string(maximumBytes) +
                   " bytes: removed, not acted on");
        return std::nullopt;
    case Outcome::Read:
        break;
    }
    // Unreadable as text: looked at again next time.
    if (content == Content::Text && !isUtf8(read.bytes)) return std::nullopt;
    Files::remove(path); // a failure only means it comes again
    return std::move(read.bytes);
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    std::string word;
    for (char c : text + ' ') {
        if (c != ' ' && c != '\n') {
            word += c;
            continue;
        }
        if (!word.empty()) found.push_back(std::move(word));
        word.clear();
    }
    return found;
}

// The capture names its files after the pages, so a name must stay a plain file name.
bool isSafeName(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos && !name.starts_with('.');
}

std::string trimmed(const std::string& text) {
    constexpr const char* space = " \t\n\r\v\f";
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

void uiRequest(const std::string& text) {
    auto request = readUiRequest(text);
    if (request.dropped)
        Log::write("ui.request: dropped " + std::to_string(request.dropped) +
                   " page names that are not plain file names");
    if (request.beyondBound)
        Log::write("ui.request: " + std::to_string(request.beyondBound) + " page names past the first " +
                   std::to_string(mostPageNames) + " ignored");
    if (request.indicators) {
        IndicatorCapture::run();
        return;
    }
    UICapture::run(request.pages);
}

} // namespace

UiRequest readUiRequest(const std::string& text) {
    UiRequest request;
    auto names = words(text);
    if (!names.empty() && names.front() == "indicators") {
        request.indicators = true;
        return request;
    }
    for (auto& name : names) {
        if (!isSafeName(name)) {
            ++request.dropped;
        } else if (request.pages.size() == mostPageNames) {
            ++request.beyondBound;
        } else {
            request.pages.push_back(std::move(name));
        }
    }
    return request;
}

void check() {
    if (take("selftest.request", Content::Ignored)) SelfTest::shared().runAsync();
    if (auto text = take("ui.request")) uiRequest(*text);
    if (auto text = take("live.request")) LiveLab::shared().runAsync(trimmed(*text));
}

} // namespace Kestrova::RequestFiles
