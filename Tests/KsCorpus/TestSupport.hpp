#pragma once

#include "KsCorpus/Oracle.hpp"
#include "KsCorpus/Scratch.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "KsCorpus/Agreement.hpp"

#include <ostream>

namespace KsCorpus {
inline void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.line << ":" << o.col << " \"" << printable(o.text) << "\"";
}
} // namespace KsCorpus

namespace KsCorpusTest {

// Vim is a dependency the setup script installs: its absence fails the test.
class VimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(KsCorpus::kVimPath))
            << KsCorpus::kVimPath << " is missing; scripts/setup installs it";
        ASSERT_TRUE(scratch.valid());
    }
    const std::filesystem::path& dir() const { return scratch.path(); }
    bool dirIsEmpty() const { return std::filesystem::is_empty(scratch.path()); }

    KsCorpus::ScratchDir scratch;
};

} // namespace KsCorpusTest
