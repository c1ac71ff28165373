#pragma once
// Typed accessibility reads, element geometry, the focused element and the selection helpers.
// Failures never travel further than an absent, empty or false answer.

#include "Platform/Accessibility.hpp"
#include "Platform/Workspace.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova::AX {

using Platform::Element;
using Platform::Point;
using Platform::Range;
using Platform::Rect;
using Platform::Size;

// Any attribute's value; absent when the read fails or gives no value.
std::optional<Platform::AXValue> value(Element element, std::string_view attribute);
std::optional<std::string> string(Element element, std::string_view attribute);
// A list of strings (a DOM class list); empty when missing or of another type.
std::vector<std::string> strings(Element element, std::string_view attribute);
std::optional<Element> parent(Element element);
// The process that owns the element, and the running application with that process.
std::optional<int> pid(Element element);
std::optional<Platform::RunningApplication> runningApplication(int pid);
std::optional<std::string> bundleIdentifier(Element element);
std::optional<bool> boolean(Element element, std::string_view attribute);
std::vector<Element> children(Element element);
std::optional<Point> point(const Platform::AXValue& value);
std::optional<Size> size(const Platform::AXValue& value);
std::optional<Rect> frame(Element element);
// Accessibility (top-left origin) to window coordinates (bottom-left origin of the first screen).
Rect toCocoa(Rect rect);
std::optional<Element> focusedElement();
// A password field: its role, or (where it reports a text field's role) its subrole, says so.
bool isSecure(Element element);
// How many reads on this thread found the application not answering in time; a caller compares
// the count before and after its reads.
unsigned long long unansweredReads();
void enableEnhancedAccessibility(int pid);
std::optional<Range> range(Element element, std::string_view attribute);
bool setRange(Element element, long long location, long long length, const std::optional<std::string>& text);

// The selection paths of rich web editors and compose bodies, which speak text markers. Each
// answers absent when the element is not its kind (or its read failed), and the plain attribute is
// used then.
struct MarkerPaths {
    std::function<std::optional<Range>(Element)> selection;
    std::function<std::optional<bool>(Element, long long, long long, const std::optional<std::string>&)>
        setSelection;
};
void installMarkerPaths(MarkerPaths paths);

} // namespace Kestrova::AX
