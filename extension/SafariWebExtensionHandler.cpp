#include "SafariWebExtensionHandler.hpp"

#include "Kestrova/Safari/SafariShared.hpp"
#include "Platform/Files.hpp"
#include "Platform/Outside.hpp"

#include <chrono>
#include <string_view>

namespace KestrovaSafari {

namespace Shared = Kestrova::SafariShared;
using Json = nlohmann::ordered_json;

namespace {

Json unknownOp() {
    return {{"error", "unknown op"}};
}

Json getState() {
    Json missing = {{"state", nullptr}, {"reason", "missing"}, {"active", false}};
    auto state = Shared::read<Shared::State>(Shared::stateFile);
    if (!state) return missing;
    // Through the encoder and back, so the page gets exactly the file's keys.
    auto object = Json::parse(Shared::encode(*state), nullptr, false);
    if (object.is_discarded() || !object.is_object()) return missing;
    return {{"state", object}, {"reason", state->enabled ? "active" : "off"}, {"active", state->enabled}};
}

Json noteUse() {
    // Two overlapping requests may both count from the same record and lose one use; the
    // application only looks at the time of the last one.
    // The handler runs apart from the program's platform layer, so the system's own clock it is.
    auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto bytes = Shared::readBytes(Shared::usageFile);
    auto previous = bytes ? Shared::decode<Shared::Usage>(*bytes) : std::nullopt;
    if (previous && !Shared::isPlausible(*previous, now)) previous.reset();
    // The count starts again, but a record we cannot read is kept beside, not lost.
    if (bytes && !previous)
        if (auto path = Shared::url(Shared::usageFile)) Platform::Files::rename(*path, *path + ".corrupt");
    auto count = Platform::Outside::saturatingAdd(previous ? previous->count : 0, 1);
    Shared::write(Shared::Usage{now, count}, Shared::usageFile);
    return Json::object();
}

Json getBookmarks() {
    Json unavailable = {{"bookmarks", Json::array()}, {"available", false}};
    auto state = Shared::read<Shared::State>(Shared::stateFile);
    if (!state || !state->bookmarks || !state->enabled) return unavailable;
    auto bytes = Shared::readBytes(Shared::bookmarksFile);
    if (!bytes || !Shared::decode<Shared::Bookmarks>(*bytes)) return unavailable;
    auto bookmarks = Platform::Outside::parseJson<Json>(*bytes, bytes->size());
    if (!bookmarks) return unavailable;
    return {{"bookmarks", std::move(*bookmarks)}, {"available", true}};
}

struct Operation {
    std::string_view name;
    Json (*answer)();
};

constexpr Operation kOperations[] = {
    {"getState", &getState},
    {"noteUse", &noteUse},
    {"getBookmarks", &getBookmarks},
};

// The message of the first input item, when that item is an extension item carrying one.
const Json* message(const ExtensionContext& context) {
    if (context.inputItems.empty()) return nullptr;
    auto& item = context.inputItems.front();
    if (!item.is_object()) return nullptr;
    auto userInfo = item.find("userInfo");
    if (userInfo == item.end() || !userInfo->is_object()) return nullptr;
    auto found = userInfo->find(messageKey);
    if (found == userInfo->end()) return nullptr;
    return &*found;
}

// The reply to one message (the value under `messageKey`), or to no usable message.
Json reply(const Json* message) {
    if (!message || !message->is_object()) return unknownOp();
    auto op = message->find("op");
    if (op == message->end() || !op->is_string()) return unknownOp();
    auto& name = op->get_ref<const std::string&>();
    for (auto& operation : kOperations)
        if (operation.name == name) return operation.answer();
    return unknownOp();
}

} // namespace

void SafariWebExtensionHandler::beginRequest(ExtensionContext& context) {
    Json item = {{"userInfo", {{messageKey, reply(message(context))}}}};
    context.completeRequest({std::move(item)});
}

std::string answerLine(std::string_view line) {
    // A request is a few hundred bytes; one past these bounds is a request without items, and
    // the next line is answered as ever.
    std::vector<Json> items;
    if (auto request = Platform::Outside::parseJson<Json>(line, largestRequestLine);
        request && request->is_object()) {
        auto found = request->find("inputItems");
        if (found != request->end() && found->is_array()) items.assign(found->begin(), found->end());
    }
    ExtensionContext context(std::move(items));
    SafariWebExtensionHandler().beginRequest(context);
    Json reply = {{"items", context.returnedItems()}};
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace KestrovaSafari
