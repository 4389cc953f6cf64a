/*
 * Returns the source folder's path, fixed when the program is built.
 */
#include "support/source_dir.h"

namespace kiv::test {

std::filesystem::path source_dir()
{
    return KIV_SOURCE_DIR;
}

}  // namespace kiv::test
