#pragma once

// Table rows shared by the engine's tests: a text and cursor, the keys (or an ex command line)
// typed, and the text, cursor, mode and failure flag expected afterwards.
#include "EngineTestPeer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KsVim {

struct EditRow {
    const char* text;
    Index cursor;
    const char* keys;
    std::string expected;
    Index expectedCursor;
    Mode mode = Mode::normal;
    bool fails = false;
};

// Whether the keys after a failed command still run: they show where a failure leaves the
// engine for the next command.
enum class AfterFailure { stop, goOn };

inline void checkEdit(const EditRow& r, Index shiftWidth = 4, bool useTabs = false,
                      AfterFailure afterFailure = AfterFailure::stop) {
    SCOPED_TRACE(std::string("text '") + r.text + "' cursor " + std::to_string(r.cursor) + " keys '" + r.keys + "'");
    VimEngine e(r.text, r.cursor);
    e.simulateInsert = true;
    e.shiftWidth = shiftWidth;
    e.useTabs = useTabs;
    e.abortFeedOnFailure = afterFailure == AfterFailure::stop;
    e.feed(r.keys);
    EXPECT_EQ(e.textString(), r.expected);
    EXPECT_EQ(e.cursor, r.expectedCursor);
    EXPECT_EQ(e.mode, r.mode);
    EXPECT_EQ(e.lastCommandFailed, r.fails);
}

inline void checkEdits(const std::vector<EditRow>& rows, Index shiftWidth = 4, bool useTabs = false) {
    for (const EditRow& r : rows) checkEdit(r, shiftWidth, useTabs);
}

// The keys run on past failures; `fails` is the flag of the last key.
inline void checkEditsPastFailures(const std::vector<EditRow>& rows) {
    for (const EditRow& r : rows) checkEdit(r, 4, false, AfterFailure::goOn);
}

// Types ":", the line key by key (so "<" and ">" stay characters) and Enter.
inline void runExLine(VimEngine& e, const std::string& line) {
    e.handle(Key::character(Character(U':')));
    for (const Character& c : Text(line)) e.handle(Key::character(c));
    e.handle(Key::enter());
}

struct ExRow {
    const char* text;
    Index cursor;
    const char* line;
    std::string expected;
    Index expectedCursor;
    bool fails = false;
};

inline void checkEx(const ExRow& r) {
    SCOPED_TRACE(std::string("text '") + r.text + "' line ':" + r.line + "'");
    VimEngine e(r.text, r.cursor);
    runExLine(e, r.line);
    EXPECT_EQ(e.textString(), r.expected);
    EXPECT_EQ(e.cursor, r.expectedCursor);
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_EQ(e.lastCommandFailed, r.fails);
}

} // namespace KsVim
