// Where the project's sources are, for tests that read files checked in beside them.
#pragma once

#include <filesystem>

namespace kiv::test {

// The top folder of the project's sources (absolute).
std::filesystem::path source_dir();

}  // namespace kiv::test
