#include "Kestrova/Support/Base64.hpp"

#include <sodium.h>

#include <cstdlib>
#include <mutex>

namespace Kestrova::Base64 {

namespace {

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort(); // no safe randomness or verification without it
    });
}

} // namespace

std::string encode(std::string_view bytes) {
    initialiseOnce();
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

std::optional<std::string> decode(std::string_view text) {
    initialiseOnce();
    std::string bytes(text.size(), '\0');
    size_t length = 0;
    // No characters to ignore and no end pointer: anything left unread is a failure.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

} // namespace Kestrova::Base64
