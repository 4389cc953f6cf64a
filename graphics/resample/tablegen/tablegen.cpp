// A build step: writes the C++ source of the built-in kernels' sampled tables, computed by the
// same formulas, on the build machine, as the resizer's start-up computed them, so that the
// program maps the tables from its file instead of computing them at each start.
#include <cstdio>
#include <vector>

#include "resample/kernel_formulas.h"

namespace formula = kiv::graphics::resample::formula;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Written by the build (graphics/resample/tablegen): do not edit.\n"
                      "#include \"resample/kernels.h\"\n\n"
                      "namespace kiv::graphics::resample {\nnamespace {\n\n");
    for (int k = 0; k < formula::kKernels; ++k) {
        const long n = formula::table_length(k);
        std::vector<double> table(static_cast<size_t>(n));
        formula::sample_table(k, table.data());
        std::fprintf(out, "double built_table_%d[%ld] = {\n", k, n);
        for (long i = 0; i < n; ++i)
            std::fprintf(out, "%a,%s", table[static_cast<size_t>(i)], i % 4 == 3 || i + 1 == n ? "\n" : " ");
        std::fprintf(out, "};\n\n");
    }
    std::fprintf(out, "}  // namespace\n\ndouble* const kBuiltTables[formula::kKernels] = {\n");
    for (int k = 0; k < formula::kKernels; ++k)
        std::fprintf(out, "    built_table_%d,\n", k);
    std::fprintf(out, "};\n\n}  // namespace kiv::graphics::resample\n");
    const bool ok = std::fflush(out) == 0 && !std::ferror(out);
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
