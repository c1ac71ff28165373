/*
 * Builds small simulated applications around lists, sliders, web controls and menus, and reads
 * back what happened to them. The window builders assemble a tree of element specs, launch it
 * through windowWith, and then look the live elements up by role, since their handles exist only
 * after the launch. The readers make no accessibility calls: they take the model's lock and copy
 * straight from its nodes or its list records. A row is known by its position among the
 * container's row children, so builders and readers depend on the same order.
 */
#include "Platform/Sim/ListFixtures.hpp"

#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/DesktopModel.hpp"

#include <algorithm>

namespace Platform::Sim::Fixtures {

namespace {

// Indexed by the integer value of ListKind, so the order must match the enum: browser is 3 and
// picks "AXBrowser".
constexpr const char* containerRole[] = {"AXTable", "AXOutline", "AXList", "AXBrowser"};
constexpr double rowHeight = 20;
const Rect areaFrame{{120, 140}, {400, 300}};

ElementSpec element(std::string role, std::string title, Rect frame) {
    ElementSpec spec;
    spec.role = std::move(role);
    spec.title = std::move(title);
    spec.frame = frame;
    return spec;
}

// The caller must hold the model's lock, because the nodes are read here without taking it.
// Children with another role are left out, and an unknown container gives no rows.
std::vector<std::uint64_t> rowIds(Desktop::Model& model, std::uint64_t container) {
    std::vector<std::uint64_t> rows;
    if (auto* node = model.node(container))
        for (auto id : node->children)
            if (auto* row = model.node(id); row && row->spec.role == "AXRow") rows.push_back(id);
    return rows;
}

// The member pointer picks the record to read. The copy is made before the lock is released, so
// callers get a snapshot that later keys do not change.
template <class T> T recorded(Desktop& desktop, T ListRecords::*member) {
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    return model.lists.*member;
}

} // namespace

std::vector<RowSpec> numberedRows(int count) {
    std::vector<RowSpec> rows;
    for (int index = 1; index <= count; ++index)
        rows.push_back({"Item " + std::to_string(index)});
    return rows;
}

ListApp listApp(Desktop& desktop, ListKind kind, const std::vector<RowSpec>& rows,
                std::string bundleIdentifier, VerticalBar bar) {
    // Three rows make 60 points of content, and 16 rows (320 points) are the first count to exceed
    // the 300-point area. With no rows the height is 1 instead of 0.
    auto height = std::max(rowHeight * static_cast<double>(rows.size()), 1.0);
    auto container = element(containerRole[static_cast<int>(kind)], "Files",
                             {areaFrame.origin, {areaFrame.size.width - 15, height}});
    container.focused = true;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        auto row = element("AXRow", rows[index].title,
                           {{areaFrame.origin.x, areaFrame.origin.y + rowHeight * static_cast<double>(index)},
                            {areaFrame.size.width - 15, rowHeight}});
        // A header keeps the role "AXRow" and differs by subrole, so it takes up an index in
        // ListApp::rows and in selectedRows just like a plain row.
        if (rows[index].kind == RowKind::groupHeader) row.subrole = "AXGroupHeader";
        if (kind == ListKind::outline) row.attributes["AXDisclosing"] = AXValue(false);
        row.actions = {"AXScrollToVisible"};
        container.children.push_back(std::move(row));
    }
    auto made = windowWith(desktop, {scrollArea(areaFrame, height, bar, {std::move(container)})}, {},
                           std::move(bundleIdentifier));
    ListApp app;
    app.pid = made.pid;
    app.window = made.window;
    app.scrollArea = desktop.findByRole(made.pid, "AXScrollArea");
    app.container = desktop.findByRole(made.pid, containerRole[static_cast<int>(kind)]);
    // The position given to findByRole pairs app.rows[i] with rows[i], which holds as long as the
    // container is the application's one source of "AXRow" elements.
    for (std::size_t index = 0; index < rows.size(); ++index)
        app.rows.push_back(desktop.findByRole(made.pid, "AXRow", static_cast<int>(index)));
    if (bar == VerticalBar::Shown)
        desktop.setAttribute(app.scrollArea, "AXContents", AXValue(AXArray{AXValue(app.container)}));
    return app;
}

ListApp finder(Desktop& desktop, const std::vector<std::string>& names) {
    std::vector<RowSpec> rows;
    for (auto& name : names)
        rows.push_back({name});
    return listApp(desktop, ListKind::table, rows, "com.apple.finder");
}

Controls controls(Desktop& desktop, ApplicationKnobs knobs) {
    auto slider = element("AXSlider", "Volume", {{140, 160}, {200, 24}});
    slider.attributes = {
        {"AXValue", AXValue(50.0)}, {"AXMinValue", AXValue(0.0)}, {"AXMaxValue", AXValue(100.0)}};
    slider.settable = {"AXValue"};
    slider.focused = true;
    auto incrementor = element("AXIncrementor", "Copies", {{140, 220}, {40, 24}});
    incrementor.attributes = {
        {"AXValue", AXValue(5.0)}, {"AXMinValue", AXValue(1.0)}, {"AXMaxValue", AXValue(10.0)}};
    incrementor.settable = {"AXValue"};
    auto made =
        windowWith(desktop, {std::move(slider), std::move(incrementor)}, knobs, "com.example.Controls");
    return {made.pid, made.window, desktop.findByRole(made.pid, "AXSlider"),
            desktop.findByRole(made.pid, "AXIncrementor")};
}

WebControls webControls(Desktop& desktop) {
    auto link = element("AXLink", "Home", {{140, 160}, {60, 18}});
    link.focused = true;
    auto group = element("AXGroup", "", {{140, 200}, {200, 40}});
    group.children.push_back(element("AXPopUpButton", "Size", {{150, 205}, {120, 24}}));
    auto page = element("AXWebArea", "Page", {{100, 130}, {800, 570}});
    page.children = {std::move(link), std::move(group)};
    // The page has 3000 points of content behind a 570-point view, which leaves 2430 points to
    // scroll.
    auto made = windowWith(desktop,
                           {scrollArea({{100, 130}, {800, 570}}, 3000, VerticalBar::None, {std::move(page)})},
                           {}, "com.example.Browser");
    return {made.pid, made.window, desktop.findByRole(made.pid, "AXWebArea"),
            desktop.findByRole(made.pid, "AXLink"), desktop.findByRole(made.pid, "AXPopUpButton")};
}

Element openMenu(Desktop& desktop, int pid, const std::vector<std::string>& items, int layer) {
    ElementSpec menu = element("AXMenu", "", {{300, 200}, {180, 22.0 * static_cast<double>(items.size())}});
    for (std::size_t index = 0; index < items.size(); ++index) {
        auto item =
            element("AXMenuItem", items[index], {{300, 200 + 22.0 * static_cast<double>(index)}, {180, 22}});
        // The first item starts highlighted and the others carry an explicit false;
        // highlightedItem reads this same attribute. With three items the menu is 66 points tall
        // and the third item begins at y 244.
        item.attributes["AXSelected"] = AXValue(index == 0);
        menu.children.push_back(std::move(item));
    }
    return desktop.openMenu(pid, std::move(menu), layer);
}

std::vector<std::string> keyEquivalents(Desktop& desktop) {
    return recorded(desktop, &ListRecords::commands);
}
std::vector<std::string> trashed(Desktop& desktop) {
    return recorded(desktop, &ListRecords::trashed);
}
std::vector<std::string> deletedRows(Desktop& desktop) {
    return recorded(desktop, &ListRecords::deleted);
}
std::vector<std::string> renamedRows(Desktop& desktop) {
    return recorded(desktop, &ListRecords::renamed);
}
std::vector<std::string> typeSelects(Desktop& desktop) {
    return recorded(desktop, &ListRecords::typeSelects);
}
std::vector<std::string> pickedMenuItems(Desktop& desktop) {
    return recorded(desktop, &ListRecords::picked);
}

// Indices count from 0 among the container's rows. Selected ids that are no longer rows are
// dropped, and sorting gives row order whatever order the selection was kept in: rows 3 and 1 come
// back as 1, 3.
std::vector<long long> selectedRows(Desktop& desktop, Element container) {
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    auto rows = rowIds(model, container.id);
    std::vector<long long> indices;
    for (auto id : model.lists.containers[container.id].selected)
        if (auto at = std::find(rows.begin(), rows.end(), id); at != rows.end())
            indices.push_back(at - rows.begin());
    std::sort(indices.begin(), indices.end());
    return indices;
}

std::vector<std::string> selectedTitles(Desktop& desktop, Element container) {
    // This comes before the lock is taken because selectedRows locks the model itself.
    auto indices = selectedRows(desktop, container);
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    auto rows = rowIds(model, container.id);
    std::vector<std::string> titles;
    for (auto index : indices)
        titles.push_back(model.node(rows[static_cast<std::size_t>(index)])->spec.title);
    return titles;
}

std::string highlightedItem(Desktop& desktop, Element menu) {
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    auto* node = model.node(menu.id);
    if (!node) return {};
    for (auto id : node->children)
        if (auto* item = model.node(id)) {
            auto found = item->spec.attributes.find("AXSelected");
            if (found != item->spec.attributes.end() && found->second == AXValue(true))
                return item->spec.title;
        }
    return {};
}

// An empty result stands for a vanished element as well as for a missing attribute; alive tells
// the two apart.
std::optional<AXValue> attributeOf(Desktop& desktop, Element element, const std::string& name) {
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    auto* node = model.node(element.id);
    if (!node) return std::nullopt;
    auto found = node->spec.attributes.find(name);
    if (found == node->spec.attributes.end()) return std::nullopt;
    return found->second;
}

bool alive(Desktop& desktop, Element element) {
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    return model.node(element.id) != nullptr;
}

} // namespace Platform::Sim::Fixtures
