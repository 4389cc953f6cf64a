// The "clipboard" class: what the clipboard holds, how many boxes its patcher data has, and the
// conversions between the clipboard and binbufs, dictionaries and text handles.
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "clipboard/clipboard_formats.h"
#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "kiv/compression.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systemclip.h"
#include "kiv/text.h"

using kiv::objects::as_method;
namespace formats = kiv::toolkit::clipboard;

namespace {

// Gives other code the clipboard's contents as data-type bits, a box count, binbufs, dictionaries,
// text handles or images. Methods that need the text copy it into a string through a temporary
// handle and leave its interpretation to the format functions. Instances hold no state of their
// own: the type bits and box count are cached for the whole process, keyed on the clipboard's
// change numbers. Many methods return a number or error code in the form of a pointer, with 0 for
// success in the conversions. The class has to be initialised before an instance is made, which
// clipboard_new sees to on first use.
struct t_clipboard {
    object ob;
};

kivclass* s_class = nullptr;

// A value computed for one state of the clipboard. The numbers are taken before the clipboard
// is read, so that a change during the read is seen by the next call.
struct Cache {
    // Needed because a backend's change number may itself start at 0, which would match the
    // fields' initial values before anything was computed.
    bool valid = false;
    long change = 0;
    long private_change = 0;
    long value = 0;

    template <typename Compute>
    long get(Compute compute)
    {
        const long now = systemclip_changenumber();
        const long private_now = systemclip_privatechangenumber();
        // A hit needs both numbers unchanged; one difference is enough to compute again.
        if (valid && change == now && private_change == private_now)
            return value;
        value = compute();
        change = now;
        private_change = private_now;
        valid = true;
        return value;
    }
};

Cache s_datatypes;
Cache s_objectcount;

void* as_result(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

// The clipboard's text: 0, or the error of reading it.
t_kiv_err read_text(std::string& out)
{
    // Starts empty, as systemclip_gettext resizes it to the text plus a terminator.
    t_handle h = sysmem_newhandle(0);
    if (!h)
        return -1;
    size_t length = 0;
    const t_kiv_err err = systemclip_gettext(&length, h);
    // The length is passed along, so zero bytes inside the text survive. On an error the caller's
    // string stays as it was.
    if (err == 0)
        out.assign(*h, length);
    sysmem_freehandle(h);
    return err;
}

// Copies the text with a terminator into the handle; false when it cannot grow.
bool to_handle(const std::string& text, t_handle h)
{
    // One byte more than the text: "abc" needs 4.
    if (!h || sysmem_resizehandle(h, static_cast<t_atom_long>(text.size() + 1)) != 0)
        return false;
    std::memcpy(*h, text.c_str(), text.size() + 1);
    return true;
}

long clipboard_datatypes(t_clipboard*)
{
    return s_datatypes.get([] {
        // With a null pointer the image is decoded and dropped again, so the bit means image data
        // that can really be turned into a surface.
        long types = systemclip_getimage(nullptr) == 0 ? formats::kImage : 0;
        std::string text;
        if (read_text(text) == 0)
            types |= formats::text_data_types(text);
        return types;
    });
}

void* clipboard_datatypes_method(t_clipboard* x)
{
    return as_result(clipboard_datatypes(x));
}

void* clipboard_hasdatatype(t_clipboard* x, t_atom_long mask)
{
    // One shared bit is enough. For plain JSON patcher data the types are 1 + 4 = 5, and a mask of
    // 6 gives 5 & 6 = 4, so the answer is 1.
    return as_result((clipboard_datatypes(x) & mask) ? 1 : 0);
}

void* clipboard_objectcount(t_clipboard*)
{
    // A failed read counts as no boxes, and that answer is cached until a change number moves.
    return as_result(s_objectcount.get([] {
        std::string text;
        return read_text(text) == 0 ? formats::object_count(text) : 0L;
    }));
}

void* clipboard_tobinbuf(t_clipboard*, binbuf* b, short* wrap)
{
    std::string text;
    if (const t_kiv_err err = read_text(text); err != 0)
        return as_result(err);
    // The marker may stand anywhere in the text here, not just at its start.
    const bool marked = text.find("kiv v2;") != std::string::npos;
    // wrap carries a request in and an answer out, so it must be read before it is overwritten
    // below. Unmarked text with *wrap set to 1 is framed, yet *wrap comes back 0, as it tells
    // whether the clipboard's own text had the marker.
    if (wrap && *wrap && !marked)
        text = formats::wrap_old_patcher_text(text);
    if (wrap)
        *wrap = marked ? 1 : 0;
    // Without a binbuf the call still reports the marker through wrap.
    if (b) {
        char* chars = text.data();
        // The setting outlives this call, so the earlier value is put back straight after the
        // parse.
        const long old = cmdlex_setoldreadatom(1);
        binbuf_text(b, &chars, static_cast<long>(text.size()));
        cmdlex_setoldreadatom(old);
    }
    return as_result(0);
}

void clipboard_frombinbuf(t_clipboard*, binbuf* b)
{
    if (!b)
        return;
    t_handle h = sysmem_newhandle(0);
    if (!h)
        return;
    long size = 0;
    // The reported size sets how much is put on the clipboard; a failed conversion leaves the
    // clipboard alone.
    if (binbuf_totext(b, h, &size) == 0)
        systemclip_puttext(*h, static_cast<size_t>(size));
    sysmem_freehandle(h);
}

void* clipboard_todictionary(t_clipboard* x, t_dictionary** out)
{
    std::string text;
    if (const t_kiv_err err = read_text(text); err != 0)
        return as_result(err);
    // Compressed data is unpacked in place, so both forms go through the same parser below.
    if (compression_istextcompressedjson(text.c_str(), static_cast<t_atom_long>(text.size()))) {
        t_handle h = sysmem_newhandle(0);
        if (h && compression_decompressjson(text.c_str(), static_cast<t_atom_long>(text.size()), h) == 0)
            text.assign(*h);
        if (h)
            sysmem_freehandle(h);
    }
    t_jsonreader* reader = jsonreader_new();
    if (!reader)
        return as_result(-1);
    atom result;
    // Starts as a null object, so a parse that stores nothing ends in the -1 at the bottom.
    atom_setobj(&result, nullptr);
    const t_kiv_err err = jsonreader_parse(reader, text.c_str(), &result);
    if (err != 0) {
        // The description comes from the reader, so it has to be fetched before the reader is
        // freed.
        char description[256] = {};
        jsonreader_errorstring(reader, text.c_str(), description);
        object_error(&x->ob, "clipboard JSON conversion");
        object_error(&x->ob, "%s", description);
        object_free(reader);
        return as_result(err);
    }
    object_free(reader);
    auto* parsed = static_cast<object*>(atom_getobj(&result));
    // On success the dictionary passes to the caller, who has to free it. Any other object, such
    // as an array, is freed here, and so is a dictionary when out is null.
    if (parsed && object_classname_compare(parsed, gensym("dictionary")) && out) {
        *out = reinterpret_cast<t_dictionary*>(parsed);
        return as_result(0);
    }
    if (parsed)
        object_free(parsed);
    return as_result(-1);
}

void* clipboard_fromdictionary_compress(t_clipboard*, t_dictionary* d, t_atom_long compress)
{
    t_jsonwriter* writer = jsonwriter_new();
    if (!writer)
        return as_result(-1);
    t_kiv_err err = jsonwriter_writedictionary(writer, d);
    if (err == 0) {
        t_handle out = nullptr;
        jsonwriter_getoutput(writer, &out);
        std::string text = out && *out ? *out : "";
        if (compress) {
            // If packing fails the plain JSON stays in text and is put on the clipboard instead;
            // clipboard_todictionary reads either form.
            t_handle packed = sysmem_newhandle(0);
            if (packed && compression_compressjson(text.c_str(), static_cast<t_atom_long>(text.size()), packed) == 0)
                text.assign(*packed);
            if (packed)
                sysmem_freehandle(packed);
        }
        err = systemclip_puttext(text.c_str(), text.size());
    }
    object_free(writer);
    return as_result(err);
}

void* clipboard_fromdictionary(t_clipboard* x, t_dictionary* d)
{
    return clipboard_fromdictionary_compress(x, d, 0);
}

void clipboard_getcopytext(t_clipboard*, t_handle h)
{
    std::string text;
    std::string copy;
    // Without copy text the handle is left untouched, so the caller has to tell that case by what
    // it held before.
    if (read_text(text) == 0 && formats::copy_text(text, copy))
        to_handle(copy, h);
}

void* clipboard_clear(t_clipboard*)
{
    systemclip_clear();
    return as_result(0);
}

// The size of image data is not reported (0): callers ask for text sizes only.
void* clipboard_getdatasize(t_clipboard*, t_atom_long type)
{
    if (type == formats::kImage)
        return as_result(0);
    size_t length = 0;
    // The null handle makes this return an error, but the length is written before that, so the
    // result is ignored on purpose.
    systemclip_gettext(&length, nullptr);
    return as_result(static_cast<t_atom_long>(length));
}

void* clipboard_getdata(t_clipboard*, void* where, t_atom_long type)
{
    // The type decides what where points to: a surface pointer for an image, a text handle for
    // every other value. A mismatch would write through the wrong kind of pointer.
    if (type == formats::kImage)
        return as_result(systemclip_getimage(static_cast<t_jsurface**>(where)));
    return as_result(systemclip_gettext(nullptr, static_cast<t_handle>(where)));
}

void* clipboard_setdata(t_clipboard*, t_atom_long length, t_atom_long type, const char* text)
{
    if (type == formats::kImage)
        return as_result(-1);
    // A negative length counts as 0; converted directly it would become a huge size.
    return as_result(systemclip_puttext(text, length > 0 ? static_cast<size_t>(length) : 0));
}

void* clipboard_getimage(t_clipboard*, t_jsurface** out)
{
    return as_result(systemclip_getimage(out));
}

void* clipboard_new_instance()
{
    return object_alloc(s_class);
}

}  // namespace

extern "C" {

void clipboard_initclass(void)
{
    // Once per kernel run: a kernel started again has no classes.
    if (s_class && class_getifloaded(gensym("nobox"), gensym("clipboard")) == s_class)
        return;
    // Discards values from an earlier run, whose change numbers could happen to equal the current
    // ones.
    s_datatypes = {};
    s_objectcount = {};
    kivclass* c = class_new("clipboard", as_method(&clipboard_new_instance), nullptr, sizeof(t_clipboard), nullptr, 0);
    class_addmethod(c, as_method(&clipboard_datatypes_method), "datatypes", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_hasdatatype), "hasdatatype", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_objectcount), "objectcount", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_tobinbuf), "tobinbuf", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_frombinbuf), "frombinbuf", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_todictionary), "todictionary", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_fromdictionary), "fromdictionary", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_fromdictionary_compress), "fromdictionary_compress", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_getcopytext), "getcopytext", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_clear), "clear", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_getdatasize), "getdatasize", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_getdata), "getdata", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_setdata), "setdata", atomtype_cant, 0);
    class_addmethod(c, as_method(&clipboard_getimage), "getimage", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    // Set once the class is registered; the test at the top compares the registered class with it
    // to tell whether this run already has it.
    s_class = c;
}

object* clipboard_new(void)
{
    if (!s_class)
        clipboard_initclass();
    return static_cast<object*>(object_alloc(s_class));
}

}
