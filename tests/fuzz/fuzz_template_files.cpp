// Fuzz target of template files: the text read as a patcher file's dictionary and its "patcher"
// entry applied to a patcher as a template is, and each line read as the SQL layer's date text.
// The kernel starts once, in a home folder of its own.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "database/db.h"
#include "fuzz_styles_start.h"
#include "fuzz_support.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jpatcher.h"
#include "kiv/jstyle.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "templates/templates.h"

namespace {

void start()
{
    kiv::fuzz::start_styles("kiv_fuzz_templates_");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        t_ptr_uint seconds = 0;
        db_util_stringtodate(line.c_str(), &seconds);
        char back[DB_DATE_TEXT_SIZE];
        db_util_datetostring(seconds, back);
    }
    t_dictionary* d = dictionary_fromjson(text.c_str());
    if (d == nullptr)
        return 0;
    auto* p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (p != nullptr) {
        templates_applyattributesfrompatcherdictionary(p, d);
        object_free(p);
    }
    object_free(d);
    return 0;
}
