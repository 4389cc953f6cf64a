// Fuzz target of patcher files: the text written to a patcher file and loaded as `kiv FILE`
// loads one (box and cord entries checked and parsed one by one as the boxes are made, or the
// whole text parsed when it is not laid out for that), with the objects layer's classes, then
// freed; the same text is also read whole as a JSON document. The kernel starts once, in a home
// folder of its own. An entry the split reads as plain (and so does not check) must be one the
// check takes, with the same box id.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fill/streamed_entries.h"
#include "fuzz_patcher_start.h"
#include "json/json_reader_internal.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jloadbang.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/json.h"
#include "kiv/kernel.h"
#include "kiv/object.h"
#include "kiv/objects.h"
#include "kiv/path.h"

namespace {

void fuzz_check_plain_entries(const std::string& text)
{
    std::string head;
    kiv::patcher::StreamedEntries e;
    if (!kiv::patcher::split_patcher_text(text.data(), text.size(), head, e))
        return;
    static t_jsonreader* reader = jsonreader_new();
    if (e.plain_boxes.size() != e.boxes.size() || e.plain_lines.size() != e.lines.size() ||
        e.ids.size() != e.boxes.size())
        abort();
    for (size_t i = 0; i < e.boxes.size() + e.lines.size(); ++i) {
        const bool box = i < e.boxes.size();
        const size_t k = box ? i : i - e.boxes.size();
        if (!(box ? e.plain_boxes[k] : e.plain_lines[k]))
            continue;
        const kiv::patcher::TextSpan& span = box ? e.boxes[k] : e.lines[k];
        symbol* id = nullptr;
        if (kiv::json::check_entry(reader, text.data() + span.begin, span.end - span.begin, &id) != 0 ||
            (box && id != e.ids[k]))
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const short home = kiv::fuzz::start_patcher_runtime("kiv_fuzz_patchers_", kiv_objects_init);
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz_check_plain_entries(text);
    std::ofstream(kiv::fuzz::private_home("kiv_fuzz_patchers_") + "/input.kivpat", std::ios::binary) << text;
    if (void* made = fileload("input.kivpat", home))
        object_free(static_cast<object*>(made));
    loadbang_clearqueue();
    if (t_dictionary* d = dictionary_fromjson(text.c_str()))
        object_free(d);
    return 0;
}
