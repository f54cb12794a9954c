// Runs a fuzz target once over saved inputs: every file of each folder given (or each file
// given), in name order. The tests replay the committed corpora this way under the sanitizers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int index = 1; index < argc; ++index) {
        const fs::path path(argv[index]);
        if (!fs::is_directory(path)) {
            inputs.push_back(path);
            continue;
        }
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    const std::vector<fs::path> inputs = inputsIn(argc, argv);
    // An empty or missing corpus would make the replay pass without testing anything.
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const fs::path& path : inputs) {
        std::error_code error;
        const auto size = static_cast<std::size_t>(fs::file_size(path, error));
        std::ifstream file(path, std::ios::binary);
        if (error || !file) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        // A buffer of exactly the input's size, so that a read past its end is caught.
        const auto data = std::make_unique<uint8_t[]>(size);
        if (!file.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size))) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::fprintf(stderr, "%s\n", path.filename().c_str());
        LLVMFuzzerTestOneInput(data.get(), size);
    }
    std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
    return 0;
}
