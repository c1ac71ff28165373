#pragma once
// Text markers of the simulated desktop's web editors: a marker is a UTF-16 offset into the
// editor's text, tagged with the editor it belongs to, so only that editor understands it.
// Called under the desktop's lock with the text state a read sees.

#include "Platform/Sim/DesktopModel.hpp"

namespace Platform::Sim::WebMarkers {

// The web editor an element belongs to (itself, or the editor holding its paragraph); null: none.
Node* editorOf(Desktop::Model& model, Node* node);

// Answers "AXSelectedTextMarkerRange", "AXStartTextMarker" and "AXEndTextMarker";
// nullopt: not a marker attribute.
std::optional<AXError> read(Node& editor, const TextSnapshot& seen, std::string_view attribute,
                            AXValue& value);
// Answers the parameterised marker queries (AXLineForTextMarker: the line breaks before the
// marker); nullopt: not a marker query.
std::optional<AXError> query(Desktop::Model& model, Node& editor, const TextSnapshot& seen,
                             std::string_view attribute, const AXValue& parameter, AXValue& value);
// The selection a "AXSelectedTextMarkerRange" write asks for, in UTF-16 units; absent: not ours.
std::optional<Range> selectionFor(Node& editor, const AXValue& value);

} // namespace Platform::Sim::WebMarkers
