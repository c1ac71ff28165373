/*
 * Checks a settings store kept in one JSON file per name: how values coerce to types, when
 * registered defaults show through, and what becomes of files that cannot be read or written. The
 * fixture names the store after the running test and deletes files left under that name. Several
 * tests put bytes straight at store.filePath(), read them through the store, then call set and
 * compare the file, its .corrupt copies and the reported lines. Reads must follow the file, so a
 * write by another store or by the test itself shows up without reopening.
 */
#include "Platform/Defaults.hpp"
#include "Platform/Files.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Report.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Thread.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <nlohmann/json.hpp>

using namespace Platform;
using nlohmann::json;

namespace {

class DefaultsTest : public testing::Test {
  protected:
    void SetUp() override {
        name =
            std::string("com.kestrova.test.") + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Matching by prefix also takes the .corrupt and .corrupt.1 copies of an earlier run; with
        // one left behind, a new keepsake would land under another name and the comparisons would
        // read old bytes.
        for (auto& file : Files::list(Files::join(Files::home(), "Library/Preferences")))
            if (file.rfind(name, 0) == 0)
                Files::remove(Files::join(Files::join(Files::home(), "Library/Preferences"), file));
    }
    std::string name;
};

// A settings file whose top dictionary holds `levels - 1` arrays nested in each other under "a".
std::string nestedFile(int levels) {
    // The dictionary counts as one level: nestedFile(3) gives {"a":[[]]}. levels must be at least
    // 2, since 1 leaves "a" without a value and 0 wraps to a huge size_t.
    auto depth = static_cast<size_t>(levels - 1);
    return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// The reporter is a plain function with no object to write to, so its lines gather here.
// ReportedLines empties the list when built, so two of them must not overlap.
std::vector<std::string> reported;
void remember(std::string_view line) {
    reported.emplace_back(line);
}

// Collects what the store reports while a test runs, and puts standard error back afterwards.
class ReportedLines {
  public:
    ReportedLines() {
        reported.clear();
        setReporter(remember);
    }
    ~ReportedLines() { setReporter(nullptr); }
    const std::vector<std::string>& lines() const { return reported; }
};

} // namespace

TEST(DefaultsCoercion, TypedReadsCoerceAsTheSystemDoes) {
    struct Row {
        json value;
        bool boolean;
        long long integer;
        double number;
        std::optional<std::string> string;
    };
    // Text counts as a number by its leading part, after blanks: "12abc" gives 12, "  -3" gives
    // -3, and "YES" gives 0 although it is true as a boolean. Fractions truncate, 2.75 to 2.
    // Arrays and dictionaries read as false and 0 and have no string at all.
    const Row rows[] = {
        {true, true, 1, 1.0, "1"},
        {false, false, 0, 0.0, "0"},
        {7, true, 7, 7.0, "7"},
        {0, false, 0, 0.0, "0"},
        {2.75, true, 2, 2.75, "2.75"},
        {"YES", true, 0, 0.0, "YES"},
        {"true", true, 0, 0.0, "true"},
        {"no", false, 0, 0.0, "no"},
        {"12abc", true, 12, 12.0, "12abc"},
        {"  -3", true, -3, -3.0, "  -3"},
        {"0", false, 0, 0.0, "0"},
        {"", false, 0, 0.0, ""},
        {json::array({1}), false, 0, 0.0, std::nullopt},
        {json::object(), false, 0, 0.0, std::nullopt},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.value.dump());
        EXPECT_EQ(Coerce::boolean(row.value), row.boolean);
        EXPECT_EQ(Coerce::integer(row.value), row.integer);
        EXPECT_DOUBLE_EQ(Coerce::number(row.value), row.number);
        EXPECT_EQ(Coerce::string(row.value), row.string);
    }
}

TEST_F(DefaultsTest, RegisteredDefaultsYieldToStoredValuesAndPersist) {
    Defaults store(name);
    store.registerDefaults({{"count", 4}, {"list", {"a", "b"}}});
    EXPECT_EQ(store.integer("count"), 4);
    EXPECT_EQ(store.stringArray("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(store.object("missing"));
    EXPECT_FALSE(Files::exists(store.filePath()));
    store.set("count", 9);
    store.set("list", {"a", 1});
    EXPECT_EQ(store.integer("count"), 9);
    EXPECT_FALSE(store.stringArray("list")); // not all strings
    EXPECT_TRUE(store.array("list"));
    EXPECT_FALSE(store.dictionary("list"));

    Defaults otherProcess(name); // a second process of the same bundle sees the same store
    EXPECT_EQ(otherProcess.integer("count"), 9);
    EXPECT_EQ(otherProcess.persistentValues(), (json{{"count", 9}, {"list", {"a", 1}}}));
    otherProcess.set("count", 10);
    EXPECT_EQ(store.integer("count"), 10);
    store.remove("count");
    // The registered 4 belongs to the first store alone; here a missing key reads as 0.
    EXPECT_EQ(otherProcess.integer("count"), 0);
}

TEST_F(DefaultsTest, CorruptFileReadsAsDefaultsAndIsKeptBeforeReplacement) {
    Defaults store(name);
    store.registerDefaults({{"shiftWidth", 4}});
    Files::createDirectories(Files::parent(store.filePath()));
    ASSERT_TRUE(Files::writeAtomically(store.filePath(), "{\"shiftWidth\": 8,"));
    // The text lacks its closing brace, so the whole file is refused and the 8 in it is not
    // salvaged.
    EXPECT_EQ(store.integer("shiftWidth"), 4);
    EXPECT_EQ(*Files::read(store.filePath()), "{\"shiftWidth\": 8,"); // reading leaves it alone
    store.set("useTabs", true);
    EXPECT_EQ(*Files::read(store.filePath() + ".corrupt"), "{\"shiftWidth\": 8,");
    EXPECT_EQ(json::parse(*Files::read(store.filePath())), (json{{"useTabs", true}}));

    // A second corruption never overwrites the first keepsake.
    ASSERT_TRUE(Files::writeAtomically(store.filePath(), "[1, 2]"));
    // Valid JSON, but the top is an array and not a dictionary, so the file counts as corrupt and
    // the stored true is gone.
    EXPECT_FALSE(store.boolean("useTabs"));
    store.set("useTabs", false);
    EXPECT_EQ(*Files::read(store.filePath() + ".corrupt"), "{\"shiftWidth\": 8,");
    EXPECT_EQ(*Files::read(store.filePath() + ".corrupt.1"), "[1, 2]");
}

TEST_F(DefaultsTest, UnreadableFileReadsAsDefaults) {
    Defaults store(name);
    store.registerDefaults({{"vimEnabled", true}});
    // A folder where the file should be cannot be read as one, even by root.
    ASSERT_TRUE(Files::createDirectories(store.filePath()));
    EXPECT_TRUE(store.boolean("vimEnabled"));
    store.set("shiftWidth", 2);
    EXPECT_TRUE(Files::exists(store.filePath() + ".corrupt"));
    EXPECT_EQ(store.integer("shiftWidth"), 2);
}

TEST_F(DefaultsTest, ChangeIsAnnouncedSynchronouslyOnTheWritersThread) {
    Defaults store(name);
    std::vector<std::string> seen;
    auto token =
        NotificationCenter::shared().addObserver(Notifications::defaultsChanged, [&](const Notification&) {
            // Reading the store inside the observer shows that the new value is already in place
            // and that a read may happen while set is still running.
            seen.push_back(currentThreadName() + ":" + std::to_string(store.integer("n")));
        });
    setCurrentThreadName("writer");
    store.set("n", 5);
    // No run loop turns between set and this check, so the observer must have run inside set.
    EXPECT_EQ(seen, (std::vector<std::string>{"writer:5"}));
    store.remove("n");
    EXPECT_EQ(seen, (std::vector<std::string>{"writer:5", "writer:0"}));
    // The observer holds references to locals of this test, so it must go before they do.
    NotificationCenter::shared().removeObserver(token);
    store.set("n", 6);
    EXPECT_EQ(seen.size(), 2u);
    setCurrentThreadName("");
}

TEST_F(DefaultsTest, FileNestedFarTooDeepIsCorruptAndNeverRecursedInto) {
    Defaults store(name);
    store.registerDefaults({{"shiftWidth", 4}});
    Files::createDirectories(Files::parent(store.filePath()));
    const auto deep = nestedFile(100000);
    ASSERT_TRUE(Files::writeAtomically(store.filePath(), deep));

    // Installed before the first read, so the single line expected below stands for three reads
    // and a write over the same bad file.
    ReportedLines reports;
    EXPECT_EQ(store.integer("shiftWidth"), 4);
    EXPECT_FALSE(store.object("a"));
    EXPECT_EQ(store.persistentValues(), json::object());
    store.set("useTabs", true);
    EXPECT_EQ(*Files::read(store.filePath() + ".corrupt"), deep);
    EXPECT_EQ(json::parse(*Files::read(store.filePath())), (json{{"useTabs", true}}));
    ASSERT_EQ(reports.lines().size(), 1u);
    EXPECT_THAT(reports.lines()[0], testing::HasSubstr(store.filePath()));
    EXPECT_THAT(reports.lines()[0], testing::HasSubstr("nested deeper"));
}

TEST_F(DefaultsTest, NestingLimitIsSixtyFourLevelsForFilesAndWrites) {
    Defaults store(name);
    Files::createDirectories(Files::parent(store.filePath()));
    for (auto [levels, readable] : {std::pair{64, true}, std::pair{65, false}}) {
        ASSERT_TRUE(Files::writeAtomically(store.filePath(), nestedFile(levels)));
        EXPECT_EQ(store.object("a").has_value(), readable) << levels;
    }

    // Built after the loop, so anything said about the 65-level file is not counted below.
    ReportedLines reports;
    auto value = [](int levels) { // moved out: copying a deep value would itself recurse
        auto file = json::parse(nestedFile(levels + 1));
        return json(std::move(file["a"]));
    };
    store.set("a", value(63)); // 64 levels in the file, the top dictionary included
    EXPECT_EQ(*Defaults(name).object("a"), value(63));
    EXPECT_TRUE(reports.lines().empty());
    for (int levels : {64, 100000}) {
        store.set("b", value(levels));
        // 64 arrays make 65 levels with the dictionary, just over the limit. A refused value is
        // not kept in memory either, unlike a change whose write fails.
        EXPECT_FALSE(store.object("b")) << levels;
    }
    EXPECT_EQ(reports.lines().size(), 2u);
    EXPECT_EQ(*Defaults(name).object("a"), value(63)); // the refused writes left the file alone
}

TEST_F(DefaultsTest, AFailedWriteKeepsTheOldFileAndTheChangeInMemoryAndSaysSo) {
    Sim::Simulation sim;
    Defaults store(name);
    store.set("shiftWidth", 2);
    auto before = Files::read(store.filePath());
    ASSERT_TRUE(before);
    sim.desktop.setFileFailures(Platform::Sim::FileFailures::unwritable({Files::parent(store.filePath())}));

    ReportedLines reports;
    store.set("useTabs", true);
    store.set("shiftWidth", 8); // the same file and cause within the minute: said once
    EXPECT_EQ(Files::read(store.filePath()), before);
    EXPECT_TRUE(store.boolean("useTabs"));
    EXPECT_EQ(store.integer("shiftWidth"), 8);
    EXPECT_THAT(reports.lines(),
                testing::ElementsAre("could not write " + store.filePath() + ": Permission denied"));

    sim.desktop.setFileFailures({});
    store.set("useTabs", false);
    // One later write brings the whole state to disk, including the 8 that could not be saved
    // before.
    EXPECT_EQ(json::parse(*Files::read(store.filePath())), (json{{"shiftWidth", 8}, {"useTabs", false}}));
}
