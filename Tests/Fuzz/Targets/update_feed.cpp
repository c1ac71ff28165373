// The update feed as the updater reads it. The first byte chooses: even, the bytes are the feed's
// whole answer; odd, the rest is a payload that the target signs with its own key, so that the
// fuzzer reaches the payload's reading as well.

#include "FuzzTarget.hpp"

#include <nlohmann/json.hpp>

#include "Kestrova/Services/UpdaterFramework.hpp"

#include <sodium.h>

namespace {

struct Key {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    std::string publicBase64;
    Key() {
        if (sodium_init() < 0) std::abort();
        unsigned char seed[crypto_sign_SEEDBYTES] = {7};
        crypto_sign_seed_keypair(publicKey, secretKey, seed);
        publicBase64 = base64(publicKey, sizeof publicKey);
    }
    static std::string base64(const unsigned char* bytes, std::size_t size) {
        std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
        text.resize(text.find('\0'));
        return text;
    }
    std::string signedFeed(std::string_view payload) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(payload.data()),
                             payload.size(), secretKey);
        nlohmann::json feed = {{"payload", std::string(payload)},
                               {"signature", base64(signature, sizeof signature)}};
        return feed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
};

const Key& key() {
    static const Key made;
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto rest = KsFuzz::bytes(data + 1, size - 1);
    auto body = data[0] % 2 ? key().signedFeed(rest) : std::string(rest);
    auto choice = Kestrova::UpdateFramework::chooseFromFeed(body, key().publicBase64, {"dev"}, 5);
    if (!choice.error) KsFuzz::require(choice.item.version > 5);
    return 0;
}

std::vector<std::string> KsFuzz::generatedInputs() {
    auto deep = nested("[", "", "]", 100000);
    return {
        std::string(1, '\0') + deep, "\x01{\"items\":" + deep + "}",
        std::string("\x01") +
            R"({"items":[{"version":"6","displayVersion":"1.1","url":"https://u.invalid/a.tar","length":3,"signature":"x"}]})"};
}
