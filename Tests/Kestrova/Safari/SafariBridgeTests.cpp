// The application's side of the Safari link, in virtual time: when the shared state is written,
// what the bookmarks copy holds, what counts as an extension use, what Safari's answers do, and
// when a key belongs to the extension.

#include "SettingsStore.hpp"
#include "AgentScenario.hpp"

#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Safari/SafariShared.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/SimSafari.hpp"

#include <plist/plist.h>

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

namespace Shared = SafariShared;
using Platform::seconds;
using Safari = Platform::Sim::SafariSystem;
using Answer = Safari::Answer;
using Json = nlohmann::json;

// Compared with the log word for word, so a change of the message in the bridge has to be made
// here too.
constexpr const char* kUnreadable = "safari: bookmarks not readable (Full Disk Access missing?)";

std::string bookmarksPath() {
    return Platform::Files::join(Platform::Files::home(), "Library/Safari/Bookmarks.plist");
}

struct SafariBridgeTest : AgentScenario {
    // The bridge is a singleton shared by all the tests, so a test that starts it or changes its
    // settings works on the same object as the next one.
    SafariBridge& bridge = SafariBridge::shared();
    // The moments at which the bridge announced a change. Declared before the token, so that it
    // exists by the time the observer can write to it.
    std::vector<Platform::Clock::time_point> posts;
    Platform::ObserverToken token = Platform::NotificationCenter::shared().addObserver(
        SafariBridge::changed, [this](auto&) { posts.push_back(Platform::Clock::now()); });

    SafariBridgeTest() { clear(); }
    ~SafariBridgeTest() override {
        // The observer captures this fixture, so it goes first, before the list it writes to is
        // destroyed.
        Platform::NotificationCenter::shared().removeObserver(token);
        clear();
    }
    // Removes both the shared container's files and Safari's bookmarks, before and after each
    // test, so that no test reads what another one left. The error_code overload keeps a failure
    // from throwing, which in the destructor would end the process.
    void clear() {
        std::error_code ignored;
        std::filesystem::remove_all(Platform::Files::join(Platform::Files::home(), "Library/Group Containers"), ignored);
        std::filesystem::remove_all(Platform::Files::join(Platform::Files::home(), "Library/Safari"), ignored);
    }
    std::optional<Shared::State> written() { return Shared::read<Shared::State>(Shared::stateFile); }
    std::optional<Shared::Bookmarks> copy() { return Shared::read<Shared::Bookmarks>(Shared::bookmarksFile); }
    // Reads today's count of "safari" from the statistics in the preferences. A day without
    // statistics, or without that entry, gives 0.
    int safariUses() {
        sim.runFor(seconds(0.05)); // the statistics service counts on its own queue
        auto today = Prefs::shared()[Settings::analyticsToday].value_or(Json::object());
        return today.value("counts", Json::object()).value("safari", 0);
    }
    // The answer is set before the start because starting asks Safari for it. Starting also
    // announces a change of its own, and that is cleared so that tests count only what follows.
    void startWithAnswer(Answer answer) {
        Safari::current().setExtensionAnswer(std::move(answer));
        bridge.start();
        sim.runFor(seconds(0.01));
        posts.clear();
    }
};

// Safari's bookmarks as a property list, written in either of its formats.
enum class Format { Xml, Binary };

// An absent argument leaves its key out, while an empty string writes the key with an empty value;
// the reader treats the two differently for titles.
plist_t leaf(std::optional<std::string> url, std::optional<std::string> title = {},
             std::optional<std::string> pageTitle = {}) {
    auto node = plist_new_dict();
    plist_dict_set_item(node, "WebBookmarkType", plist_new_string("WebBookmarkTypeLeaf"));
    if (url) plist_dict_set_item(node, "URLString", plist_new_string(url->c_str()));
    if (title) plist_dict_set_item(node, "Title", plist_new_string(title->c_str()));
    // The title of the page lies one dictionary deeper than the bookmark's own Title. When both
    // are there, this is the one the copy takes.
    if (pageTitle) {
        auto page = plist_new_dict();
        plist_dict_set_item(page, "title", plist_new_string(pageTitle->c_str()));
        plist_dict_set_item(node, "URIDictionary", page);
    }
    return node;
}

// The new node takes over its children, as libplist's set and append calls do with the items given
// to them. A child must therefore not be freed or put into a second folder.
plist_t folder(const char* type, const char* title, std::vector<plist_t> children) {
    auto node = plist_new_dict();
    plist_dict_set_item(node, "WebBookmarkType", plist_new_string(type));
    plist_dict_set_item(node, "Title", plist_new_string(title));
    auto list = plist_new_array();
    for (auto child : children) plist_array_append_item(list, child);
    plist_dict_set_item(node, "Children", list);
    return node;
}

plist_t list(const char* title, std::vector<plist_t> children) {
    return folder("WebBookmarkTypeList", title, std::move(children));
}

// Consumes the tree: root and everything below it are freed, so the caller may not use the node
// again.
std::string serialized(plist_t root, Format format) {
    char* bytes = nullptr;
    uint32_t length = 0;
    format == Format::Xml ? plist_to_xml(root, &bytes, &length) : plist_to_bin(root, &bytes, &length);
    // Built with its length, since the binary format holds zero bytes that would end a C string
    // early.
    std::string text(bytes, length);
    // Each writer's buffer goes back through the matching function of the library.
    format == Format::Xml ? plist_to_xml_free(bytes) : plist_to_bin_free(bytes);
    plist_free(root);
    return text;
}

void plantBookmarks(const std::string& bytes) {
    // The fixture's clean-up removed the folder, so it has to be made again before the file can be
    // written.
    Platform::Files::createDirectories(Platform::Files::parent(bookmarksPath()));
    ASSERT_TRUE(Platform::Files::writeAtomically(bookmarksPath(), bytes));
}

// A folder inside a folder, `depth` times, around one leaf; built as text, since the library's
// own writer recurses too.
std::string nestedXml(int depth) {
    // Every level opens two containers, a dictionary and its array, so the real nesting is twice
    // the depth: 100,000 levels open 200,000 of them.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    for (int level = 0; level < depth; ++level) text += "<dict><key>Children</key><array>";
    text += "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>URLString</key>"
            "<string>https://deep.example/</string></dict>";
    for (int level = 0; level < depth; ++level) text += "</array></dict>";
    return text + "</plist>";
}

// As `nestedXml`, with a comment after each opening pair that closes it again to anyone counting
// tags without reading comments, and a CDATA section and an instruction holding tags too.
std::string commentedXml(int depth) {
    // At each level the comment and the instruction both seem to close the pair just opened. A
    // count that took them for tags would go up by two and down by four, and would sink while the
    // true nesting rises by two a level.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    for (int level = 0; level < depth; ++level)
        text += "<dict><key>Children</key><array><!-- </array></dict> --><?pi </array></dict>?>";
    text += "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>URLString</key>"
            "<string>https://deep.example/</string><key>Note</key><string><![CDATA[</dict></plist>]]></"
            "string></dict>";
    for (int level = 0; level < depth; ++level)
        text += "</array></dict>";
    return text + "</plist>";
}

// The same in the binary format: a dictionary whose "Children" array holds the next, `depth`
// times, around an empty dictionary.
std::string nestedBinary(int depth) {
    // Object 0 is the one key string, shared by all levels. Level n then has its dictionary at
    // index 1 + 2n and its array at 2 + 2n, and the array points at 3 + 2n, the dictionary of the
    // next level. With a depth of 1 that makes four objects: string, dictionary, array and the
    // empty dictionary.
    std::string bytes = "bplist00";
    // Where each object starts, in the order of the indices. Each object has to be entered just
    // before its bytes are written, or the references would point at the wrong one.
    std::vector<uint32_t> offsets;
    // Writes four bytes, the highest first. Two hundred thousand objects do not fit into
    // references of one or two bytes.
    auto reference = [&](uint32_t index) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(index >> shift & 0xFF);
    };
    offsets.push_back(static_cast<uint32_t>(bytes.size()));
    // The marker for an ASCII string of eight characters. The literal is split because a
    // hexadecimal escape takes all the hex digits after it, and the C of "Children" is one.
    bytes += std::string("\x58") + "Children";
    for (int level = 0; level < depth; ++level) {
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        // A dictionary of one pair: the reference to its key comes first, then the one to its
        // value.
        bytes += '\xD1';
        reference(0);
        reference(2 + 2 * level);
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        // An array of one element, the dictionary that the next turn of the loop, or the empty one
        // after it, will write.
        bytes += '\xA1';
        reference(3 + 2 * level);
    }
    offsets.push_back(static_cast<uint32_t>(bytes.size()));
    bytes += '\xD0';
    // Taken before the table is written, since the trailer has to say where the table begins.
    auto table = static_cast<uint64_t>(bytes.size());
    for (auto offset : offsets) reference(offset);
    auto big = [&](uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xFF);
    };
    // The trailer stands at the end of the file. The two fours are the width in bytes of a table
    // entry and of an object reference, and have to agree with what the reference helper writes.
    bytes += std::string(6, '\0') + '\0' + '\x04' + '\x04';
    big(offsets.size());
    // The root is object 1, the outermost dictionary, as object 0 is the key string.
    big(1);
    big(table);
    return bytes;
}

plist_t nested(int depth) {
    plist_t node = leaf("https://deep.example/");
    // Wraps from the inside out, each folder taking over the one before it.
    for (int level = 0; level < depth; ++level) node = list("Folder", {node});
    return node;
}

TEST_F(SafariBridgeTest, SettingsChangesWithinTheDelayGiveOneWriteAndUnrelatedOnesNone) {
    startWithAnswer({Answer::Kind::Disabled, {}});
    auto& defaults = Kestrova::Testing::settingsStore();
    // The second change comes at 0.1 s. The checks then look at 0.29 s, where nothing has been
    // announced, and at 0.31 s, where one announcement has.
    auto first = Platform::Clock::now();
    defaults.set("labelFontSize", 14);
    sim.runFor(seconds(0.1));
    defaults.set("hintAlphabet", "qwer");
    sim.runFor(seconds(0.19));
    EXPECT_TRUE(posts.empty());
    sim.runFor(seconds(0.02));
    ASSERT_EQ(posts.size(), 1u);
    // The delay counts from the first change; the second joins the waiting write and does not put
    // it off to 0.4 s.
    EXPECT_EQ(posts[0] - first, seconds(0.3));
    EXPECT_EQ(written()->label.fontSize, 14);
    EXPECT_EQ(written()->hintChars, "qwer");

    // The file is compared byte by byte, so even a rewrite that changed nothing but its time would
    // show.
    auto before = Platform::Files::read(*Shared::url(Shared::stateFile));
    posts.clear();
    // The scroll step is no part of what the extension is told, so changing it neither writes nor
    // announces.
    defaults.set("scrollStep", 120);
    sim.runFor(seconds(1));
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(Platform::Files::read(*Shared::url(Shared::stateFile)), before);
    for (auto* key : {"labelFontSize", "hintAlphabet", "scrollStep"}) defaults.remove(key);
}

TEST_F(SafariBridgeTest, EveryHalfHourTheStateIsRewrittenAndSafariAskedAgain) {
    startWithAnswer({Answer::Kind::Disabled, {}});
    auto firstWrite = written()->updatedAt;
    auto queries = Safari::current().stateQueries();
    // Just short of the half hour; the 0.2 s that follow carry the clock across it.
    sim.runFor(seconds(1799.9));
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(written()->updatedAt, firstWrite);
    sim.runFor(seconds(0.2));
    EXPECT_EQ(posts.size(), 1u);
    EXPECT_NEAR(written()->updatedAt - firstWrite, 1800, 0.01);
    EXPECT_EQ(Safari::current().stateQueries(), queries + 1);
}

TEST_F(SafariBridgeTest, WithoutAContainerEveryWriteIsLoggedAndStillAnnounced) {
    // Set before the start, so that the write at start fails as well. Together with the one for
    // the label size that makes the two logged lines.
    Safari::current().setContainer(Safari::Container::None);
    startWithAnswer({Answer::Kind::Disabled, {}});
    Prefs::shared().set(Settings::labelFontSize, 15);
    // Long enough for the 0.3 s by which a changed setting is held back.
    sim.runFor(seconds(0.4));
    EXPECT_EQ(countLogged("safari: could not write the shared state (App Group container unavailable)"), 2);
    EXPECT_EQ(posts.size(), 1u); // the one at start went before the test listened
}

TEST_F(SafariBridgeTest, ActivatingSafariCopiesTheBookmarksOnlyWhenTheLastCopyIsOld) {
    auto& defaults = Kestrova::Testing::settingsStore();
    // Has to be on before the bridge starts, because the first copy is made at the start.
    defaults.set("safariBookmarks", true);
    auto page = Platform::Sim::Fixtures::safari(sim.desktop);
    auto editor = Platform::Sim::Fixtures::textEdit(sim.desktop);
    sim.runFor(seconds(0.01));
    auto plant = [](const char* url) {
        plantBookmarks(serialized(list("", {leaf(url, std::string("T"))}), Format::Binary));
    };
    plant("https://a.example/");
    startWithAnswer({Answer::Kind::Enabled, {}});
    EXPECT_EQ(copy(), (Shared::Bookmarks{{"T", "https://a.example/"}}));

    plant("https://b.example/");
    // The editor goes to the front first; otherwise Safari might already be there and activating
    // it would change nothing.
    auto activateSafari = [&] {
        sim.desktop.activate(editor.pid);
        sim.desktop.activate(page.pid);
        sim.runFor(seconds(0.01));
    };
    sim.runFor(seconds(100));
    auto queries = Safari::current().stateQueries();
    activateSafari();
    EXPECT_EQ(copy(), (Shared::Bookmarks{{"T", "https://a.example/"}})); // 100 s: too soon
    // The extension's state is asked for on each activation, also when the bookmarks are left
    // alone.
    EXPECT_EQ(Safari::current().stateQueries(), queries + 1);
    // Together with the 100 s before, this makes a little over 301 s since the first copy, old
    // enough for a new one.
    sim.runFor(seconds(201));
    activateSafari();
    EXPECT_EQ(copy(), (Shared::Bookmarks{{"T", "https://b.example/"}}));
    plant("https://c.example/");
    // The age counts from the latest copy: more than 400 s have passed since the start, but only
    // about 100 s since the second copy, so the third file is not picked up.
    sim.runFor(seconds(100));
    activateSafari();
    EXPECT_EQ(copy(), (Shared::Bookmarks{{"T", "https://b.example/"}}));
    defaults.remove("safariBookmarks");
}

TEST_F(SafariBridgeTest, TheBookmarksCopyHoldsOrdinaryBookmarksOnlyAndRefusesHostileFiles) {
    Prefs::shared().set(Settings::safariBookmarks, true);
    // Planted before each row. It shows that a file which cannot be read leaves the earlier copy
    // as it was.
    const Shared::Bookmarks kPrevious = {{"previous", "https://previous.example/"}};
    struct Case {
        std::string what;
        // Makes the file anew for each format, since serializing frees the tree it is given.
        std::function<std::string(Format)> file;
        bool readable;
        std::optional<Shared::Bookmarks> copy; // absent: the previous copy stays
    };
    // The copy comes out in file order, from four usable leaves. The page's title "A" wins over
    // "ignored", a leaf without a title shows its address, an empty title stays empty, and the
    // leaf beside the folders counts too. The string among the bookmarks is passed over without
    // spoiling its folder.
    auto mixed = [](Format format) {
        return serialized(
            list("", {folder("WebBookmarkTypeProxy", "History", {leaf("https://history.example/", std::string("H"))}),
                      list("BookmarksBar",
                           {leaf("https://a.example/", std::string("ignored"), std::string("A")),
                            leaf(std::nullopt, std::string("no address")), leaf("", std::string("empty address")),
                            leaf("https://b.example/"), plist_new_string("not a bookmark"),
                            leaf("https://e.example/", std::string(""))}),
                      list("com.apple.ReadingList", {leaf("https://later.example/", std::string("R"))}),
                      leaf("https://c.example/", std::string("C"))}),
            format);
    };
    auto many = [](Format format) {
        std::vector<plist_t> leaves;
        for (int index = 0; index < 12000; ++index) leaves.push_back(leaf("https://" + std::to_string(index) + ".example/"));
        return serialized(list("", {list("Bar", std::move(leaves))}), format);
    };
    // The copy stops at its limit and keeps the beginning of the file. As the leaves have no
    // titles, each address stands for the title as well.
    Shared::Bookmarks first10000;
    for (int index = 0; index < 10000; ++index) {
        auto url = "https://" + std::to_string(index) + ".example/";
        first10000.push_back({url, url});
    }
    const Shared::Bookmarks deepLeaf = {{"https://deep.example/", "https://deep.example/"}};
    const Case cases[] = {
        {"proxies, the Reading List and leaves without an address are skipped", mixed, true,
         Shared::Bookmarks{{"A", "https://a.example/"},
                           {"https://b.example/", "https://b.example/"},
                           {"", "https://e.example/"},
                           {"C", "https://c.example/"}}},
        {"12000 leaves give the first 10000", many, true, first10000},
        {"a hundred folders deep", [](Format format) { return serialized(list("", {nested(100)}), format); }, true,
         deepLeaf},
        {"an empty root", [](Format format) { return serialized(plist_new_dict(), format); }, true, Shared::Bookmarks{}},
        {"a root that is not a dictionary",
         [](Format format) { return serialized(plist_new_array(), format); }, false, std::nullopt},
        {"nested far too deep",
         [](Format format) {
             // Built by hand in both formats; the tree helpers would take the library's recursive
             // writer down 100,000 folders.
             return format == Format::Xml ? nestedXml(100000) : nestedBinary(100000);
         },
         false, std::nullopt},
        {"not a property list", [](Format) { return std::string("\x01\x02 not a list"); }, false, std::nullopt},
        {"larger than any bookmarks file",
         [](Format format) {
             // The title alone has 34,603,008 bytes, so the file is over the limit in either
             // format, although it is well formed and holds a single bookmark.
             return serialized(list("", {leaf("https://big.example/", std::string(33 * 1024 * 1024, 't'))}), format);
         },
         false, std::nullopt},
    };
    for (auto format : {Format::Xml, Format::Binary})
        for (auto& row : cases) {
            SCOPED_TRACE(row.what + (format == Format::Xml ? " (XML)" : " (binary)"));
            // Written again for each row, or a row that should leave the copy alone would find the
            // one made by the row before.
            ASSERT_TRUE(Shared::write(kPrevious, Shared::bookmarksFile));
            plantBookmarks(row.file(format));
            // Counted per row as a difference, since the log grows over the whole test. A refused
            // file adds exactly one line and a readable one adds none.
            auto logged = countLogged(kUnreadable);
            EXPECT_EQ(bridge.syncBookmarks(), row.readable);
            EXPECT_EQ(copy(), row.copy.value_or(kPrevious));
            EXPECT_EQ(countLogged(kUnreadable), logged + (row.readable ? 0 : 1));
        }

    // A NUL byte inside a string, and nesting that a count of tags inside comments would miss.
    auto withNul = [](Format format) {
        // The byte is put in after serializing, because the leaf is made from a C string and would
        // end at the NUL. The marker aXb occurs once in the file, and its middle letter is the one
        // replaced.
        auto bytes = serialized(list("", {leaf("https://a.example/", std::string("aXb"))}), format);
        bytes[bytes.find("aXb") + 1] = '\0';
        return bytes;
    };
    // These rows choose their format themselves and ignore the argument. The same NUL is refused
    // in XML and accepted in binary, where the title is cut to "a".
    const Case hostile[] = {
        {"a NUL byte inside an XML string", [&](Format) { return withNul(Format::Xml); }, false,
         std::nullopt},
        {"258 levels, comments hiding the nesting", [](Format) { return commentedXml(258); }, false,
         std::nullopt},
        {"200,000 levels, comments hiding the nesting", [](Format) { return commentedXml(200000); }, false,
         std::nullopt},
        {"a comment, CDATA and an instruction holding tags", [](Format) { return commentedXml(10); }, true,
         deepLeaf},
        // The binary format's strings carry their length; the library ends one at a NUL.
        {"a NUL byte inside a binary string", [&](Format) { return withNul(Format::Binary); }, true,
         Shared::Bookmarks{{"a", "https://a.example/"}}},
    };
    for (auto& row : hostile) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Shared::write(kPrevious, Shared::bookmarksFile));
        // The format given here only fills the parameter.
        plantBookmarks(row.file(Format::Xml));
        auto logged = countLogged(kUnreadable);
        EXPECT_EQ(bridge.syncBookmarks(), row.readable);
        EXPECT_EQ(copy(), row.copy.value_or(kPrevious));
        EXPECT_EQ(countLogged(kUnreadable), logged + (row.readable ? 0 : 1));
    }

    // The hand-written deep files are well formed: a hundred levels of them read.
    plantBookmarks(nestedXml(100));
    EXPECT_TRUE(bridge.syncBookmarks());
    EXPECT_EQ(copy(), deepLeaf);
    plantBookmarks(nestedBinary(100));
    EXPECT_TRUE(bridge.syncBookmarks());
    // The binary file ends in an empty dictionary and holds no leaf. An empty copy therefore
    // proves that it was read, since a refusal would have left the deep leaf from the XML file.
    EXPECT_EQ(copy(), Shared::Bookmarks{});

    ASSERT_TRUE(Shared::write(kPrevious, Shared::bookmarksFile));
    plantBookmarks(mixed(Format::Xml));
    // The file is there and well formed, but without Full Disk Access it counts as unreadable, and
    // the earlier copy stays.
    Safari::current().setFullDiskAccess(Safari::Grant::Denied);
    EXPECT_FALSE(bridge.syncBookmarks());
    EXPECT_EQ(copy(), kPrevious);
    Safari::current().setFullDiskAccess(Safari::Grant::Granted);
    Safari::current().setContainer(Safari::Container::None);
    EXPECT_TRUE(bridge.syncBookmarks()); // readable, with nowhere to copy to

    Safari::current().setContainer(Safari::Container::Present);
    // Turning the setting off does more than stop the copying: the next sync removes the copy from
    // the container. The result is false, as no bookmarks were read.
    Prefs::shared().set(Settings::safariBookmarks, false);
    EXPECT_FALSE(bridge.syncBookmarks());
    EXPECT_FALSE(Platform::Files::exists(*Shared::url(Shared::bookmarksFile)));
    EXPECT_FALSE(bridge.syncBookmarks()); // nothing left to remove
}

TEST_F(SafariBridgeTest, AUseCountsOncePerPollAndOnlyOnItsOwnDay) {
    auto now = std::chrono::duration<double>(Platform::WallClock::now().time_since_epoch()).count();
    // Written before the bridge starts, so this record is the baseline: its use is recent, but it
    // is not counted.
    ASSERT_TRUE(Shared::write(Shared::Usage{now - 1, 4}, Shared::usageFile));
    startWithAnswer({Answer::Kind::Enabled, {}});
    sim.runFor(seconds(5));
    EXPECT_EQ(safariUses(), 0); // counted by the launch that saw it

    // The number has gone up from 4 to 5, but the time lies a day back, so the poll gives today
    // nothing.
    ASSERT_TRUE(Shared::write(Shared::Usage{now - 86400, 5}, Shared::usageFile)); // yesterday
    sim.runFor(seconds(5));
    EXPECT_EQ(safariUses(), 0);
    // About ten seconds have passed since now was taken, so this time is close to the present. The
    // number jumps from 5 to 11, yet the poll counts one use and not six.
    ASSERT_TRUE(Shared::write(Shared::Usage{now + 10, 11}, Shared::usageFile));
    sim.runFor(seconds(5));
    EXPECT_EQ(safariUses(), 1);
    // Another poll over the same record adds nothing.
    sim.runFor(seconds(5));
    EXPECT_EQ(safariUses(), 1);
}

TEST_F(SafariBridgeTest, ABookmarksCopyThatCannotBeWrittenKeepsTheOldOneAndIsSaidOnceAMinute) {
    Prefs::shared().set(Settings::safariBookmarks, true);
    const Shared::Bookmarks kPrevious = {{"previous", "https://previous.example/"}};
    ASSERT_TRUE(Shared::write(kPrevious, Shared::bookmarksFile));
    plantBookmarks(serialized(list("", {leaf("https://a.example/", std::string("A"))}), Format::Binary));
    Safari::current().setContainer(Safari::Container::ReadOnly);
    // The exact line expected in the log, with the path of the copy and the system's reason.
    const std::string said = "could not write " + *Shared::url(Shared::bookmarksFile) + ": Permission denied";
    EXPECT_TRUE(bridge.syncBookmarks()); // Safari's file was read; only the copy failed
    EXPECT_TRUE(bridge.syncBookmarks());
    // Two failures in a row leave one line; the second falls within the minute.
    EXPECT_EQ(countLogged(said), 1);
    sim.runFor(seconds(61));
    EXPECT_TRUE(bridge.syncBookmarks());
    EXPECT_EQ(countLogged(said), 2);
    EXPECT_EQ(copy(), kPrevious);
    Safari::current().setContainer(Safari::Container::Present);
    // No waiting is needed once the container can be written: the limit holds back the log line,
    // not the attempt.
    EXPECT_TRUE(bridge.syncBookmarks());
    EXPECT_EQ(copy(), (Shared::Bookmarks{{"A", "https://a.example/"}}));
    Prefs::shared().remove(Settings::safariBookmarks);
}

TEST_F(SafariBridgeTest, AUsageRecordWithAnImplausibleTimeIsUnreadableAndLaterUsesStillCount) {
    auto now = std::chrono::duration<double>(Platform::WallClock::now().time_since_epoch()).count();
    startWithAnswer({Answer::Kind::Enabled, {}});
    // A time far beyond any date, one two days ahead and one a few minutes after the start of
    // 1970. None of them may be counted or remembered.
    for (double damaged : {1e300, now + 2 * 86400, 1000.0}) {
        ASSERT_TRUE(
            Shared::write(Shared::Usage{damaged, std::numeric_limits<long long>::max()}, Shared::usageFile));
        sim.runFor(seconds(5));
        EXPECT_EQ(safariUses(), 0) << damaged;
    }
    // The number 1 is far below the largest possible one in the damaged records. Had a poll kept
    // that as the last number seen, this use would never count as new.
    ASSERT_TRUE(Shared::write(Shared::Usage{now + 10, 1}, Shared::usageFile));
    sim.runFor(seconds(5));
    EXPECT_EQ(safariUses(), 1);
}

TEST_F(SafariBridgeTest, SafarisAnswersChangeTheStateAndEachChangeIsLoggedOnce) {
    // The answer as its kind and message: GCC 12 at -O3 takes a nested answer's message in a
    // table for uninitialised.
    struct Case {
        Answer::Kind answer;
        const char* message;
        std::string logged, diagnostics;
    };
    const Case cases[] = {
        {Answer::Kind::Enabled, "", "safari extension: enabled", "ext:enabled"},
        {Answer::Kind::Disabled, "", "safari extension: disabled", "ext:disabled"},
        {Answer::Kind::Error, "Safari is busy", "safari extension: unavailable(\"Safari is busy\")",
         "ext:unavailable(Safari is busy)"},
        {Answer::Kind::Nothing, "", "safari extension: unavailable(\"unknown\")", "ext:unavailable(unknown)"},
    };
    // Before Safari has answered for the first time the state has a name of its own, different
    // from disabled and from unavailable.
    EXPECT_TRUE(bridge.diagnostics().starts_with("safari=ext:unknown "));
    for (auto& row : cases) {
        SCOPED_TRACE(row.logged);
        Safari::current().setExtensionAnswer({row.answer, row.message});
        posts.clear();
        int completions = 0;
        // Two requests at once: both callers are told when it is done, but the state changes once,
        // so there is one log line and one announcement.
        bridge.refreshExtensionState([&] { ++completions; });
        bridge.refreshExtensionState([&] { ++completions; });
        sim.runFor(seconds(0.01));
        EXPECT_EQ(completions, 2);
        EXPECT_EQ(countLogged(row.logged), 1);
        EXPECT_EQ(posts.size(), 1u);
        // The space at the end makes the whole state match, not only its beginning.
        EXPECT_TRUE(bridge.diagnostics().starts_with("safari=" + row.diagnostics + " ")) << bridge.diagnostics();
    }
}

TEST_F(SafariBridgeTest, TheDiagnosticsLineSaysWhetherTheExtensionIsActiveAndTheContainerWritable) {
    auto& defaults = Kestrova::Testing::settingsStore();
    struct Case {
        bool on, bookmarks;
        Answer::Kind answer;
        Safari::Container container;
        std::string line;
    };
    // Active needs both halves: the setting on and the extension enabled in Safari. The second row
    // lacks the setting and the third the extension.
    const Case cases[] = {
        {true, false, Answer::Kind::Enabled, Safari::Container::Present,
         "safari=ext:enabled on:true active:true bookmarks:false container:ok"},
        {false, true, Answer::Kind::Enabled, Safari::Container::ReadOnly,
         "safari=ext:enabled on:false active:false bookmarks:true container:readonly"},
        {true, true, Answer::Kind::Disabled, Safari::Container::None,
         "safari=ext:disabled on:true active:false bookmarks:true container:none"},
    };
    for (auto& row : cases) {
        defaults.set("safariEnabled", row.on);
        defaults.set("safariBookmarks", row.bookmarks);
        Safari::current().setExtensionAnswer({row.answer, {}});
        Safari::current().setContainer(row.container);
        // A new answer from Safari reaches the bridge only when it asks, and then a moment later,
        // hence the short run that follows.
        bridge.refreshExtensionState();
        sim.runFor(seconds(0.01));
        EXPECT_EQ(bridge.diagnostics(), row.line);
    }
    defaults.remove("safariEnabled");
    defaults.remove("safariBookmarks");
}

TEST_F(SafariBridgeTest, AKeyIsTheExtensionsOnlyInAnEnabledSafariWebPage) {
    struct Case {
        std::optional<std::string> bundle;
        bool safariEnabled;
        Answer::Kind answer;
        // How many groups lie between the text area and the web area. With 23 the web area is the
        // 24th ancestor and is still found; one more group puts it out of reach of the search.
        int groupsInside;
        bool owned;
    };
    const std::string kSafari = "com.apple.Safari";
    const Case cases[] = {
        {kSafari, true, Answer::Kind::Enabled, 0, true},
        {"com.apple.SafariTechnologyPreview", true, Answer::Kind::Enabled, 0, true},
        {kSafari, true, Answer::Kind::Enabled, 23, true}, // the web area 24 ancestors up
        {kSafari, true, Answer::Kind::Enabled, 24, false},
        {kSafari, false, Answer::Kind::Enabled, 0, false},
        {kSafari, true, Answer::Kind::Disabled, 0, false},
        {kSafari, true, Answer::Kind::Error, 0, false},
        {"com.google.Chrome", true, Answer::Kind::Enabled, 0, false},
        {std::nullopt, true, Answer::Kind::Enabled, 0, false},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.bundle.value_or("no bundle") + " groups " + std::to_string(row.groupsInside));
        Prefs::shared().set(Settings::safariEnabled, row.safariEnabled);
        // The message matters for the error row only.
        Safari::current().setExtensionAnswer({row.answer, "no"});
        bridge.refreshExtensionState();
        auto page = Platform::Sim::Fixtures::safari(sim.desktop, "", {}, row.groupsInside);
        sim.runFor(seconds(0.01));
        // The element with the focus and the bundle identifier are judged together: the same page
        // under Chrome's identifier, or under none, is not the extension's.
        EXPECT_EQ(bridge.ownsKey(page.textArea, row.bundle), row.owned);
        // Each row opens a page of its own, so the one just checked is closed first.
        sim.desktop.terminate(page.pid);
    }
    Prefs::shared().set(Settings::safariEnabled, true);
    Safari::current().setExtensionAnswer({Answer::Kind::Enabled, {}});
    bridge.refreshExtensionState();
    auto page = Platform::Sim::Fixtures::safari(sim.desktop);
    sim.runFor(seconds(0.01));
    // The web area itself counts as inside the page; the search begins at the element and not at
    // its parent.
    EXPECT_TRUE(bridge.ownsKey(page.webArea, "com.apple.Safari"));
    EXPECT_FALSE(bridge.ownsKey(page.window, "com.apple.Safari")); // the page is below, not above
}

TEST_F(SafariBridgeTest, OpeningTheExtensionSettingsFallsBackToSafariItself) {
    bridge.openSafariExtensionSettings();
    sim.runFor(seconds(0.01));
    // Safari is asked for the settings of this one extension, and as that works no application is
    // opened.
    EXPECT_EQ(Safari::current().preferencesShown(), std::vector<std::string>{std::string(Shared::extensionBundleID)});
    EXPECT_TRUE(sim.desktop.application().openedApplications.empty());

    Safari::current().setShowPreferencesError("The extension is not installed.");
    bridge.openSafariExtensionSettings();
    sim.runFor(seconds(0.01));
    EXPECT_EQ(countLogged("safari: could not open the extension settings: The extension is not installed."), 1);
    auto opened = sim.desktop.application().openedApplications;
    ASSERT_EQ(opened.size(), 1u);
    // The fallback opens Safari by its path, after logging why the settings could not be shown.
    EXPECT_EQ(opened[0].first, "/Applications/Safari.app");

    std::optional<Analytics::DebugInfo> statistics;
    Analytics::shared().debugInfo([&](Analytics::DebugInfo info) { statistics = std::move(info); });
    ASSERT_TRUE(sim.runUntil([&] { return statistics.has_value(); }));
    // The attempt is what counts: the one that failed is in the statistics as well as the one that
    // worked.
    EXPECT_EQ(std::count(statistics->recent.begin(), statistics->recent.end(), "safari_setup_opened"), 2);
}

} // namespace
} // namespace Kestrova::Testing
