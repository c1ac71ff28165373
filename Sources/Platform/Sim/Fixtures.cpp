#include "Platform/Sim/Fixtures.hpp"

#include "Platform/Sim/DesktopModel.hpp"

namespace Platform::Sim::Fixtures {

ElementSpec textArea(const std::string& text, Rect frame, bool multiLine) {
    ElementSpec spec;
    spec.role = multiLine ? "AXTextArea" : "AXTextField";
    spec.frame = frame;
    TextState state;
    state.value = toUtf16(text);
    state.multiLine = multiLine;
    state.select(static_cast<long long>(state.value.size()), 0);
    spec.text = state;
    return spec;
}

TextEdit textEdit(Desktop& desktop, const std::string& text, ApplicationKnobs knobs) {
    ElementSpec window;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.title = "Untitled";
    window.frame = {{200, 120}, {640, 480}};
    window.actions = {"AXRaise"};
    auto field = textArea("", {{220, 150}, {600, 22}}, false);
    field.attributes["AXDescription"] = std::string("search");
    auto area = textArea(text, {{220, 180}, {600, 400}}, true);
    area.focused = true;
    ElementSpec scroll;
    scroll.role = "AXScrollArea";
    scroll.frame = {{220, 180}, {600, 400}};
    scroll.children.push_back(std::move(area));
    window.children.push_back(std::move(field));
    window.children.push_back(std::move(scroll));

    ApplicationSpec spec;
    spec.bundleIdentifier = "com.apple.TextEdit";
    spec.name = "TextEdit";
    spec.bundleURL = "file:///System/Applications/TextEdit.app/";
    spec.windows.push_back(std::move(window));
    spec.knobs = knobs;
    TextEdit app;
    app.pid = desktop.launch(std::move(spec));
    app.window = desktop.findByRole(app.pid, "AXWindow");
    app.textArea = desktop.findByRole(app.pid, "AXTextArea");
    app.field = desktop.findByRole(app.pid, "AXTextField");
    desktop.activate(app.pid);
    return app;
}

} // namespace Platform::Sim::Fixtures
