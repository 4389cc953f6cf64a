// Fuzz target of markup text: any text parsed by the layout class into a component (in a viewport
// or not) with element definitions of its own, and laid out. Every link target and text fits its
// buffer; text that holds only characters XML allows always parses once escaped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/markup.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Each input's first byte supplies option bits and the rest, up to a zero byte, is the markup.
// That text is parsed raw into a component, whose links are measured, then escaped and parsed into
// the same component, and last parsed with neither component nor element table. Raw markup may be
// refused freely; a refusal of the escaped form aborts unless the character check shows that XML
// could not hold the text.
void start()
{
    static const bool done = [] {
        kiv::fuzz::start_quiet();
        string_initclass();
        layout_initclass();
        return true;
    }();
    (void)done;
}

// Whether the bytes are UTF-8 of characters that XML text may hold.
bool xml_text(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned long c = *p++;
        int more = 0;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            continue;
        }
        // Lead bytes 0xc0 and 0xc1 are left out because they could only begin overlong forms of
        // ASCII.
        if (c >= 0xc2 && c <= 0xdf)
            more = 1, c &= 0x1f;
        else if (c >= 0xe0 && c <= 0xef)
            more = 2, c &= 0x0f;
        else if (c >= 0xf0 && c <= 0xf4)
            more = 3, c &= 0x07;
        else
            return false;
        // The end test comes before the read, so a sequence cut off by the end of the text is
        // refused without reading past it.
        for (int i = 0; i < more; ++i, ++p) {
            if (p >= end || (*p & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (*p & 0x3f);
        }
        // Indexed by the number of continuation bytes, this refuses overlong forms: e0 80 80 gives
        // more = 2 and c = 0, below 0x800.
        const unsigned long least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[more] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff)
            return false;
    }
    return true;
}

// Returns whether the layout accepted the text; the layout lives for this call only, while the
// component stays the caller's.
bool parse(kiv::controls::MarkupComponent* component, const char* text, t_hashtab* elements)
{
    object* layout = static_cast<object*>(object_new(gensym("nobox"), gensym("layout")));
    if (!layout)
        abort();
    const t_jrgba ink{0, 0, 0, 1};
    const t_jrgba link{0, 0, 1, 1};
    layout_setcomponent(layout, component);
    layout_setjustification(layout, 1);
    layout_setinitialfont(layout, gensym("DejaVu Sans"), 12, &ink);
    layout_setlinkstyle(layout, 1, 1, &link);
    layout_initparsing(layout, text, elements);
    const bool ok = layout_parse(layout) != 0;
    object_free(layout);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start();
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    // Stopping at the first zero byte makes the string's length agree with what c_str() readers
    // see, so xml_text judges the same bytes that were parsed.
    const std::string text(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
    t_hashtab* elements = hashtab_new(0);
    hashtab_flags(elements, HASHTAB_FLAG_MEMORY);
    const t_jrgba green{0, 1, 0, 1};
    hashtab_store(elements, gensym("o"), element_new(gensym("o"), gensym("object %s %d %n"), 1, 0, 0, 1, nullptr));
    hashtab_store(elements, gensym("br"), element_new(gensym("br"), gensym("%s%s"), options & 2, 1, 1, 0, &green));
    {
        kiv::controls::MarkupComponent component(nullptr, options & 1);
        component.setSize(120, 60);
        parse(&component, text.c_str(), elements);
        component.resized();
        for (const auto& link : component.getLayout()->getLinks())
            if (link->target.getNumBytesAsUTF8() > 2047 || link->text.getNumBytesAsUTF8() > 2047)
                abort();
        char* escaped = nullptr;
        if (markup_escapedtext_util(text.c_str(), &escaped) != 0)
            abort();
        // The parse stands first so that it runs for every input; a text holding byte 0x01 may
        // fail here without aborting.
        if (!parse(&component, escaped, elements) && xml_text(text))
            abort();
        sysmem_freeptr(escaped);
    }
    parse(nullptr, text.c_str(), nullptr);
    object_free(elements);
    return 0;
}
