// The page model: which elements are blocks, where a page's root is, which blocks a walk lists,
// the line and column arithmetic inside a block, and placing the caret.

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace Kestrova;
using namespace Platform::Sim;
using Platform::AXArray;
using Platform::AXValue;
using Platform::Element;
using Platform::milliseconds;

namespace {

// An empty `classes` leaves AXDOMClassList off altogether instead of setting an empty list; the
// "no class list" case and the plain controls in the walk test rely on that.
ElementSpec withClasses(std::string role, std::vector<std::string> classes) {
    ElementSpec spec;
    spec.role = std::move(role);
    AXArray list;
    for (auto& name : classes)
        list.push_back(AXValue(name));
    if (!classes.empty()) spec.attributes["AXDOMClassList"] = list;
    return spec;
}

// The title is the handle by which `titled` finds the element again after launch, so titles within
// one test must differ.
ElementSpec leaf(const std::string& name) {
    auto spec = withClasses("AXTextArea", {"notranslate", "content-editable-leaf-rtl"});
    spec.title = name;
    return spec;
}

ElementSpec pageRoot(std::vector<ElementSpec> children) {
    auto root = withClasses("AXGroup", {"notion-page-content", "whenContentEditable"});
    root.children = std::move(children);
    return root;
}

// `spec` wrapped in `levels` plain groups.
ElementSpec nested(ElementSpec spec, int levels) {
    // Each pass wraps the result of the one before. Placed under a page root, nested(leaf, 19)
    // makes that root the leaf's 20th parent: 19 groups, then the root.
    for (int i = 0; i < levels; ++i) {
        ElementSpec group;
        group.role = "AXGroup";
        group.children.push_back(std::move(spec));
        spec = std::move(group);
    }
    return spec;
}

struct NotionPageModel : testing::Test {
    Simulation sim;
    int pid = 0;

    void launch(ElementSpec content) {
        ElementSpec window;
        window.role = "AXWindow";
        window.children.push_back(std::move(content));
        ApplicationSpec app;
        app.bundleIdentifier = "com.example.Pages";
        app.name = "Pages";
        app.windows.push_back(std::move(window));
        pid = sim.desktop.launch(std::move(app));
        sim.desktop.activate(pid);
    }
    Element titled(const std::string& title) {
        return sim.desktop.find(pid, [&](const ElementSpec& spec) { return spec.title == title; });
    }
    std::vector<std::string> titles(const std::vector<Element>& elements) {
        std::vector<std::string> names;
        // An element without a title is listed as "?", so an unexpected block shows up in the
        // comparison instead of shortening the list.
        for (auto element : elements)
            names.push_back(AX::string(element, "AXTitle").value_or("?"));
        return names;
    }
};

// Each false row breaks one condition and keeps the rest. "no-notranslate" contains the wanted
// word but is another class, so names must be compared whole, while the leaf class also counts in
// its `-rtl` form.
TEST_F(NotionPageModel, ALeafIsATextAreaWithExactlyNotranslateAndALeafClass) {
    struct Case {
        const char* name;
        ElementSpec spec;
        bool leaf;
    } cases[] = {
        {"leaf", leaf("x"), true},
        {"leaf class alone", withClasses("AXTextArea", {"content-editable-leaf-rtl"}), false},
        {"notranslate alone", withClasses("AXTextArea", {"notranslate"}), false},
        {"notranslate inside another class",
         withClasses("AXTextArea", {"no-notranslate", "content-editable-leaf"}), false},
        {"no class list", withClasses("AXTextArea", {}), false},
        {"not a text area", withClasses("AXTextField", {"notranslate", "content-editable-leaf"}), false},
    };
    ElementSpec group;
    group.role = "AXGroup";
    for (auto& c : cases) {
        // The case name replaces the title given by leaf("x"), so the second loop can look each
        // element up by it.
        c.spec.title = c.name;
        group.children.push_back(c.spec);
    }
    launch(group);
    for (auto& c : cases)
        EXPECT_EQ(NotionPage::isLeaf(titled(c.name)), c.leaf) << c.name;
}

TEST_F(NotionPageModel, TheRootIsAtMostTwentyParentsUpAndNeverTheElementItself) {
    auto self = withClasses("AXTextArea", {"notranslate", "content-editable-leaf", "whenContentEditable"});
    self.title = "self";
    // With 19 groups between, the root is the 20th parent of "twenty" and within reach; one group
    // more makes it the 21st parent of "twenty-one", which then has no root and so no position
    // either. The outer group gives the root itself a plain parent to climb to.
    launch(nested(pageRoot({nested(leaf("twenty"), 19), nested(leaf("twenty-one"), 20), self}), 1));
    auto root = NotionPage::root(titled("twenty"));
    ASSERT_TRUE(root);
    EXPECT_EQ(NotionPage::classes(*root),
              (std::vector<std::string>{"notion-page-content", "whenContentEditable"}));
    EXPECT_FALSE(NotionPage::root(titled("twenty-one")));
    EXPECT_FALSE(NotionPage::position(titled("twenty-one")));
    // Its own class makes no root of it; its parent is the page's root.
    EXPECT_EQ(NotionPage::root(titled("self")), root);
    EXPECT_FALSE(NotionPage::root(*root));
}

TEST_F(NotionPageModel, TheWalkSkipsControlsAndGoesFortyLevelsDeepInDocumentOrder) {
    std::vector<ElementSpec> children{leaf("first")};
    // Each control hides a genuine leaf two groups down. None of them may appear in the walk,
    // which shows that the whole subtree of a control is passed over, not just the control.
    for (auto role : {"AXButton", "AXImage", "AXStaticText", "AXPopUpButton", "AXCheckBox", "AXLink"}) {
        auto control = withClasses(role, {});
        control.children.push_back(nested(leaf(std::string("in ") + role), 2));
        children.push_back(control);
    }
    // Under 39 groups the leaf sits 40 levels below the root and is still listed; under 40 groups
    // it sits at level 41 and is left out.
    children.push_back(nested(leaf("forty"), 39));
    children.push_back(nested(leaf("forty-one"), 40));
    children.push_back(nested(leaf("last"), 3));
    launch(pageRoot(std::move(children)));
    auto root = *NotionPage::root(titled("first"));
    EXPECT_EQ(titles(NotionPage::leaves(root)), (std::vector<std::string>{"first", "forty", "last"}));
    auto position = NotionPage::position(titled("last"));
    ASSERT_TRUE(position);
    // Skipped leaves take no number: "first" is 0, "forty" is 1, "last" is 2.
    EXPECT_EQ(position->index, 2u);
    // The root is only four parents up from this leaf, so the climb would succeed; it has no
    // position because the walk does not list it.
    EXPECT_FALSE(NotionPage::position(titled("in AXButton")));
}

TEST(NotionPageText, LineCountsColumnsAndFirstNonBlank) {
    using KsVim::Text;
    // Stands for "as far right as the line goes". Adding a line start such as 3 to it would
    // overflow, so the column has to be limited without that sum.
    constexpr auto end = std::numeric_limits<KsVim::Index>::max();
    struct Lines {
        const char* text;
        KsVim::Index from, above, below;
    } lines[] = {{"ab\ncd", 4, 1, 0}, {"ab\ncd", 1, 0, 1}, {"", 0, 0, 0},
                 {"ab\n", 3, 1, 0},   {"ab\n", 2, 0, 1},   {"a\nb\nc", 9, 2, 0}};
    // A newline at the starting index counts as below: "ab\n" from 2 has 0 above and 1 below, from
    // 3 it has 1 and 0. An index past the end, 9 in "a\nb\nc", counts like the end.
    for (auto& row : lines) {
        SCOPED_TRACE(std::string(row.text) + " from " + std::to_string(row.from));
        EXPECT_EQ(NotionPage::linesAbove(Text(row.text), row.from), row.above);
        EXPECT_EQ(NotionPage::linesBelow(Text(row.text), row.from), row.below);
    }
    // `line` is the index where the line starts, `want` a column in it, and `caret` an index into
    // the whole text. The caret stops on the last character, not after it: "abc" with 10 gives 2.
    // An empty line keeps the caret at its start.
    struct Column {
        const char* text;
        KsVim::Index line, want, caret;
    } columns[] = {{"abc", 0, 10, 2},     {"abc", 0, -4, 0},      {"abc", 0, end, 2}, {"abc", 0, 1, 1},
                   {"ab\n\ncd", 3, 5, 3}, {"ab\ncde", 3, end, 5}, {"abc", 3, 1, 3}};
    for (auto& row : columns)
        EXPECT_EQ(NotionPage::column(Text(row.text), row.line, row.want), row.caret)
            << row.text << " line " << row.line << " want " << row.want;
    // A line of blanks gives its last character, so three spaces give 2, and an empty line gives
    // its own start.
    struct FirstNonBlank {
        const char* text;
        KsVim::Index line, caret;
    } blanks[] = {{"  x", 0, 2}, {"   ", 0, 2}, {"a\n\nb", 2, 2}, {"a\n\t y", 2, 4}, {"ab", 2, 2}};
    for (auto& row : blanks)
        EXPECT_EQ(NotionPage::firstNonBlank(Text(row.text), row.line), row.caret)
            << row.text << " line " << row.line;
}

TEST(NotionPagePlace, ReturnsOnceTheSelectionReadsBackAndGivesUpAfterFourTenthsOfASecond) {
    Simulation sim;
    Fixtures::PageKnobs knobs;
    knobs.refusesFocus = 2;
    auto page = Fixtures::notionPage(sim.desktop, {"one", "two", "three"}, 0, 0, knobs);
    auto blocks = Fixtures::pageBlocks(sim.desktop, page);

    auto started = Platform::Clock::now();
    EXPECT_TRUE(NotionPage::place(blocks[1], 2, 0));
    EXPECT_LT(Platform::Clock::now() - started, milliseconds(50));
    EXPECT_EQ(Fixtures::focusedBlock(sim.desktop, page), 1u);

    // The block takes the caret and never the focus.
    started = Platform::Clock::now();
    EXPECT_FALSE(NotionPage::place(blocks[2], 1, 0));
    auto waited = Platform::Clock::now() - started;
    // The lower bound shows that the full wait is spent before failure is reported, the upper one
    // that it ends promptly.
    EXPECT_GE(waited, milliseconds(400));
    EXPECT_LT(waited, milliseconds(420));
    EXPECT_EQ(Fixtures::focusedBlock(sim.desktop, page), 1u);
}

} // namespace
