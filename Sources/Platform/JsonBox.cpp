/*
 * Every constructor allocates a JSON value and moves only swap pointers, so no box is ever without
 * one and dereferencing needs no check.
 */
#include "Platform/JsonBox.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace Platform {

JsonBox::JsonBox() : value_(std::make_unique<nlohmann::json>()) {}
JsonBox::JsonBox(nlohmann::json value) : value_(std::make_unique<nlohmann::json>(std::move(value))) {}
JsonBox::JsonBox(const JsonBox& other) : value_(std::make_unique<nlohmann::json>(*other.value_)) {}
// A moved-from box holds null rather than nothing, so that it stays readable.
JsonBox::JsonBox(JsonBox&& other) : JsonBox() {
    std::swap(value_, other.value_);
}
JsonBox& JsonBox::operator=(const JsonBox& other) {
    // Assigns into the existing allocation, so references taken from this box stay valid.
    if (this != &other) *value_ = *other.value_;
    return *this;
}
JsonBox& JsonBox::operator=(JsonBox&& other) {
    // The source keeps this box's former value, not null.
    if (this != &other) std::swap(value_, other.value_);
    return *this;
}
// Defaulted here because deleting the value needs its complete type.
JsonBox::~JsonBox() = default;

JsonBox JsonBox::object() {
    return JsonBox(nlohmann::json::object());
}

bool JsonBox::operator==(const JsonBox& other) const {
    return *value_ == *other.value_;
}

} // namespace Platform
