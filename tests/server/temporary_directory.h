#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A new empty directory under the system's temporary directory; the caller removes it.
inline std::string makeTemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shop-test-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}
