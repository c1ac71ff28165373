#pragma once
// Accessibility: other applications' user-interface elements, their attributes and actions.
//
// An `Element` is a plain value (an id): two reads of the same element compare equal and hash
// alike; an element whose user-interface object is gone answers `AXError::InvalidElement`.
// Attribute, action and notification names are the system's own strings ("AXValue", "AXPress").
// Every call blocks the calling thread until the application answers, at most for the messaging
// timeout in force (set per element; on the system-wide element it sets the global default, and an
// application element's timeout bounds calls on all of that application's elements). While the
// process is not trusted every call answers `AXError::APIDisabled`.

#include "Platform/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Platform {

struct Element {
    std::uint64_t id = 0; // 0: no element
    explicit operator bool() const { return id != 0; }
    bool operator==(const Element&) const = default;
};

struct Range {
    long long location = 0, length = 0;
    bool operator==(const Range&) const = default;
};

// Opaque position inside web content; only the application that made it can interpret it.
struct TextMarker {
    std::string data;
    bool operator==(const TextMarker&) const = default;
};
struct TextMarkerRange {
    TextMarker start, end;
    bool operator==(const TextMarkerRange&) const = default;
};

enum class AXError {
    Success,
    Failure,
    IllegalArgument,
    InvalidElement,
    CannotComplete,
    AttributeUnsupported,
    ActionUnsupported,
    NoValue,
    APIDisabled,
    NotImplemented,
    ParameterizedAttributeUnsupported,
};

// The system's number for the error, as its accessibility calls return it (0 on success).
constexpr int errorNumber(AXError error) {
    switch (error) {
    case AXError::Success: return 0;
    case AXError::Failure: return -25200;
    case AXError::IllegalArgument: return -25201;
    case AXError::InvalidElement: return -25202;
    case AXError::CannotComplete: return -25204;
    case AXError::AttributeUnsupported: return -25205;
    case AXError::ActionUnsupported: return -25206;
    case AXError::NotImplemented: return -25208;
    case AXError::APIDisabled: return -25211;
    case AXError::NoValue: return -25212;
    case AXError::ParameterizedAttributeUnsupported: return -25213;
    }
    return -25200;
}

struct AXValue;
using AXArray = std::vector<AXValue>;

// One attribute value: absent, a string, a Boolean, a number, an element, a list, or one of the
// wrapped value types (point, size, rect, range) or a text marker or marker range.
struct AXValue {
    using Storage = std::variant<std::monostate, std::string, bool, double, Element, AXArray, Point, Size,
                                 Rect, Range, TextMarker, TextMarkerRange>;
    Storage storage;

    AXValue() = default;
    template <class T>
    requires std::is_constructible_v<Storage, T> AXValue(T&& value) : storage(std::forward<T>(value)) {}
    AXValue(const char* text) : storage(std::string(text)) {}
    AXValue(int number) : storage(double(number)) {}
    AXValue(long long number) : storage(double(number)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(storage); }
    template <class T> const T* get() const { return std::get_if<T>(&storage); }
    bool operator==(const AXValue&) const = default;
};

class Accessibility {
  public:
    virtual ~Accessibility() = default;

    virtual bool isProcessTrusted() = 0;
    virtual Element systemWide() = 0;
    virtual Element application(int pid) = 0;
    virtual AXError pid(Element element, int& pid) = 0;

    virtual AXError copyAttribute(Element element, std::string_view attribute, AXValue& value) = 0;
    // Several attributes in one request, answered together: one value per name, in order; an
    // attribute the element cannot give answers as an absent value in its place.
    virtual AXError copyMultipleAttributeValues(Element element, const std::vector<std::string>& attributes,
                                                std::vector<AXValue>& values) = 0;
    virtual AXError copyAttributeNames(Element element, std::vector<std::string>& names) = 0;
    virtual AXError isAttributeSettable(Element element, std::string_view attribute, bool& settable) = 0;
    virtual AXError setAttribute(Element element, std::string_view attribute, const AXValue& value) = 0;
    virtual AXError copyParameterizedAttribute(Element element, std::string_view attribute,
                                               const AXValue& parameter, AXValue& value) = 0;
    virtual AXError copyParameterizedAttributeNames(Element element, std::vector<std::string>& names) = 0;
    virtual AXError copyActionNames(Element element, std::vector<std::string>& names) = 0;
    virtual AXError performAction(Element element, std::string_view action) = 0;
    virtual AXError setMessagingTimeout(Element element, double seconds) = 0;
    virtual AXError elementAtPosition(Element application, Point point, Element& element) = 0;

    // "AXTextMarkerRangeCopyStartMarker" / "...EndMarker": looked up by name, may be unavailable.
    virtual bool markerRangeFunctionsAvailable() = 0;
    virtual std::optional<TextMarker> markerRangeStart(const TextMarkerRange& range) = 0;
    virtual std::optional<TextMarker> markerRangeEnd(const TextMarkerRange& range) = 0;
};

// The installed implementation (the simulation in tests; on a machine without the system API, one
// that is never trusted).
Accessibility& accessibility();
void installAccessibility(std::shared_ptr<Accessibility> implementation);

} // namespace Platform

template <> struct std::hash<Platform::Element> {
    size_t operator()(const Platform::Element& element) const noexcept {
        return std::hash<std::uint64_t>{}(element.id);
    }
};
