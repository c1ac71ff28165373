#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Every test binary runs with HOME pointing at a fresh temporary folder, never the real one.
int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ks-platform-home-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    setenv("HOME", pattern.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
