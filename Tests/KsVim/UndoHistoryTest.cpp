#include "KsVim/UndoHistory.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace KsVim;

// The stack stores most entries as differences; whatever mix of pushes and pops runs, every
// entry must come back exactly as a plain list of copies would give it.
TEST(SnapshotStack, MatchesAPlainListUnderRandomUse) {
    std::mt19937 rng(7);
    SnapshotStack stack;
    std::vector<Snapshot> model;
    std::string text = "first line\nsecond line\n\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 third";
    for (int step = 0; step < 2000; ++step) {
        int action = static_cast<int>(rng() % 10);
        if (action < 5 || model.empty()) {
            std::size_t at = rng() % (text.size() + 1);
            text.insert(at, std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 26)));
            if (rng() % 4 == 0 && text.size() > 4) text.erase(rng() % (text.size() - 2), 2);
            Snapshot s{Text(text), static_cast<Index>(step)};
            stack.push(Snapshot{s.text, s.cursor});
            model.push_back(std::move(s));
        } else if (action < 8) {
            Snapshot got = stack.pop();
            ASSERT_EQ(got, model.back()) << "step " << step;
            model.pop_back();
        } else {
            stack.popDiscard();
            model.pop_back();
        }
        ASSERT_EQ(stack.size(), model.size());
        if (!model.empty()) {
            ASSERT_EQ(stack.top(), model.back()) << "step " << step;
        }
    }
    while (!model.empty()) {
        ASSERT_EQ(stack.pop(), model.back());
        model.pop_back();
    }
}

TEST(SnapshotStack, StashComesBackOnlyWithTheEntryThatTookIt) {
    SnapshotStack redo;
    redo.push(Snapshot{Text("redo me"), 1});
    SnapshotStack undo;
    undo.push(Snapshot{Text("a"), 0}, std::move(redo));
    std::optional<SnapshotStack> back = undo.popDiscard();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->top().text.str(), "redo me");

    SnapshotStack again;
    SnapshotStack held;
    held.push(Snapshot{Text("x"), 0});
    again.push(Snapshot{Text("b"), 0}, std::move(held));
    again.releaseTopStash();
    EXPECT_FALSE(again.popDiscard());
}
