// Replays a fuzz target's corpus without libFuzzer, so every build (GCC included) runs the seeds
// and the regression inputs: each file named on the command line, each file in each folder named,
// then the target's generated inputs. Ends with status 0 when every input went through.

#include "FuzzTarget.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

void replay(const std::string& input, const std::string& name) {
    std::printf("replay %s (%zu bytes)\n", name.c_str(), input.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int index = 1; index < argc; ++index) {
        std::filesystem::path path(argv[index]);
        if (!std::filesystem::is_directory(path)) {
            files.push_back(path);
            continue;
        }
        for (auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (auto& file : files)
        replay(contents(file), file.filename().string());
    int index = 0;
    for (auto& input : KsFuzz::generatedInputs())
        replay(input, "generated " + std::to_string(++index));
    std::printf("replayed %zu files and %d generated inputs\n", files.size(), index);
    return 0;
}
