#pragma once

#include "KsCorpus/Oracle.hpp"
#include "KsCorpus/Scratch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "KsCorpus/Agreement.hpp"

#include <ostream>

namespace KsCorpus {
inline void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.line << ":" << o.col << " \"" << printable(o.text) << "\"";
}
} // namespace KsCorpus

namespace KsCorpusTest {

// Every test process runs with HOME in a private folder of its own.
class HomeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        home = std::make_unique<KsCorpus::ScratchDir>();
        ASSERT_TRUE(home->valid());
        setenv("HOME", home->path().c_str(), 1);
    }
    void TearDown() override { home.reset(); }

  private:
    std::unique_ptr<KsCorpus::ScratchDir> home;
};

inline const bool kHomeRegistered = [] {
    ::testing::AddGlobalTestEnvironment(new HomeEnvironment);
    return true;
}();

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
