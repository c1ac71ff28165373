#pragma once
// JsonBox: a JSON value kept behind a pointer, so that a header holding one needs only
// <nlohmann/json_fwd.hpp>; the parser itself is compiled where the value is read or made.
// It copies and compares as the value does; a default box holds null.

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace Platform {

class JsonBox {
  public:
    JsonBox();
    JsonBox(nlohmann::json value); // implicit: a box stands wherever a value is given
    JsonBox(const JsonBox& other);
    JsonBox(JsonBox&& other);
    JsonBox& operator=(const JsonBox& other);
    JsonBox& operator=(JsonBox&& other);
    ~JsonBox();
    // A box holding an empty object.
    static JsonBox object();

    nlohmann::json& operator*() { return *value_; }
    const nlohmann::json& operator*() const { return *value_; }
    nlohmann::json* operator->() { return value_.get(); }
    const nlohmann::json* operator->() const { return value_.get(); }
    operator const nlohmann::json&() const { return *value_; }

    bool operator==(const JsonBox& other) const;

  private:
    std::unique_ptr<nlohmann::json> value_;
};

} // namespace Platform
