#include <gtest/gtest.h>

#ifdef KS_TEST_MAIN_QT
#include "Kestrova/UI/QtToolkit.hpp"
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// HOME for the whole binary: a fresh private folder, never the user's own, taken away with
// everything in it when the binary ends, whether its tests passed, failed or were only listed.
class TemporaryHome {
  public:
    TemporaryHome() {
        std::error_code error;
        auto temporary = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::string pattern = (temporary / "ks-test-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        path_ = pattern;
        ::setenv("HOME", path_.c_str(), 1);
    }
    ~TemporaryHome() {
        if (path_.empty()) return;
        std::error_code ignored; // nothing is left to report to
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    bool made() const { return !path_.empty(); }

  private:
    std::filesystem::path path_;
};

} // namespace

int main(int argc, char** argv) {
    // Static, so that a test ending the process with exit() still has the folder removed.
    static TemporaryHome home;
    if (!home.made()) {
        std::fprintf(stderr, "cannot make a temporary HOME for the tests\n");
        return 1;
    }
#ifdef KS_TEST_MAIN_QT
    // Widgets need the process's one application object, made on this thread before any scenario.
    auto application = Kestrova::UI::makeApplication(argc, argv);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
