// JSON patchers from a file, text or a parsed document, and the cache of parsed files.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/json.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "fill/spent_document.h"
#include "fill/streamed_entries.h"
#include "loading/loading_internal.h"

t_atom_long g_jpatcher_loaddepth = 0;

namespace kiv::patcher::loading {
namespace {

using Cache = std::unordered_map<symbol*, t_dictionary*>;
Cache* s_cache = nullptr;
bool s_bulk_cache = false;
// Set by a load that made the cache for itself alone: its own document is not kept.
bool s_top_not_kept = false;

symbol* cache_key(const char* name, short path)
{
    char key[522];
    std::snprintf(key, sizeof key, "%s+%d", name, static_cast<int>(path));
    return gensym(key);
}

void free_cache()
{
    for (auto& [key, d] : *s_cache)
        object_free(d);
    delete s_cache;
    s_cache = nullptr;
}

symbol* namespace_or_box(symbol* ns)
{
    return (ns && *ns->name) ? ns : gensym("box");
}

// The top dictionary of a patcher file's text, or null (reported) when it holds none.
t_dictionary* parse_document(const char* name, const char* text, t_atom_long length, bool report = true)
{
    object* reader = static_cast<object*>(object_new(gensym("nobox"), gensym("jsonreader")));
    if (!reader)
        return nullptr;
    atom result;
    atom_setobj(&result, nullptr);
    const auto err = reinterpret_cast<t_atom_long>(
        object_method(reader, gensym("parse_len"), const_cast<char*>(text), reinterpret_cast<void*>(length), &result));
    if (err != 0 && !report) {
        object_free(reader);
        return nullptr;
    }
    if (err != 0) {
        char why[256] = "";
        object_method(reader, gensym("errorstring"), const_cast<char*>(text), why);
        error("error parsing patcher file %s", name ? name : "");
        error("%s", why);
        object_free(reader);
        return nullptr;
    }
    object_free(reader);
    auto* d = static_cast<t_dictionary*>(atom_getobj(&result));
    if (!d || object_classname(d) != gensym("dictionary")) {
        if (d)
            object_free(d);
        if (!report)
            return nullptr;
        error("patcher file %s missing patcher!", name ? name : "");
        return nullptr;
    }
    return d;
}

// Makes the patcher of parsed document d, which goes into the cache or, when no later load
// reads it, is spent while its boxes are made and freed.
void* load_document(const char* name, short path, t_dictionary* d, t_atom_long argc, atom* argv, symbol* ns)
{
    const bool kept = !std::exchange(s_top_not_kept, false) && name && s_cache && !s_cache->count(cache_key(name, path));
    void* made = nullptr;
    if (kept) {
        made = jpatcher_load_fromdictionary_namespace(name, path, d, argc, argv, ns);
        (*s_cache)[cache_key(name, path)] = d;
    } else {
        kiv::patcher::SpentDocument spent(d);
        made = jpatcher_load_fromdictionary_namespace(name, path, d, argc, argv, ns);
        object_free(d);
    }
    return made;
}

// Makes the patcher of a file's text into *made, parsing each box and cord entry only as it is
// made; false, having made nothing, when the text is not laid out for it or does not parse
// (the caller then parses it whole).
bool load_streamed(const char* name, short path, kiv::platform::PageText& text, t_atom_long argc, atom* argv,
                   symbol* ns, void** made)
{
    kiv::patcher::StreamedEntries entries;
    std::string head;
    if (!kiv::patcher::split_patcher_text(text.data(), text.size(), head, entries) ||
        !kiv::patcher::check_streamed_entries(entries))
        return false;
    entries.pages = &text;
    t_dictionary* d = parse_document(nullptr, head.c_str(), static_cast<t_atom_long>(head.size()), false);
    if (!d)
        return false;
    s_top_not_kept = false;
    {
        kiv::patcher::StreamedDocument streamed(d, &entries);
        *made = jpatcher_load_fromdictionary_namespace(name, path, d, argc, argv, ns);
    }
    object_free(d);
    return true;
}

// The whole text of a file, with a zero after it; an error code when it cannot be read.
short read_file_text(const char* name, short path, kiv::platform::PageText& text)
{
    t_filehandle fh = nullptr;
    short err = path_opensysfile(name, path, &fh, 1);
    if (err != 0 || !fh)
        return err ? err : -1;
    t_ptr_uint length = 0;
    err = static_cast<short>(sysfile_geteof_64(fh, &length));
    if (err == 0 && !text.allocate(static_cast<std::size_t>(length)))
        err = -1;
    if (err == 0) {
        auto n = static_cast<t_ptr_int>(length);
        err = static_cast<short>(sysfile_read(fh, &n, text.data()));
        if (err == 0 && static_cast<t_ptr_uint>(n) < length)
            err = static_cast<short>(KIV_ERR_EOF);
    }
    sysfile_close(fh);
    return err;
}

}  // namespace

int sniff_patcher(const char* name, short path)
{
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, 1) != 0 || !fh)
        return -1;
    char head[257] = "";
    t_ptr_int count = 256;
    sysfile_read(fh, &count, head);
    sysfile_close(fh);
    head[count > 0 && count <= 256 ? count : 0] = 0;
    return std::strstr(head, "\"patcher\"") ? 1 : 0;
}

}  // namespace kiv::patcher::loading

using namespace kiv::patcher::loading;

extern "C" {

void jpatcher_bulk_load_begin(void)
{
    if (s_cache)
        return;
    s_cache = new Cache;
    s_bulk_cache = true;
}

void jpatcher_bulk_load_end(void)
{
    if (s_cache && s_bulk_cache) {
        free_cache();
        s_bulk_cache = false;
    }
}

void* jpatcher_load_fromdictionary_namespace(const char* name, short path, t_dictionary* top, t_atom_long argc,
                                             atom* argv, symbol* ns)
{
    object* held = nullptr;
    if (!top || object_method(top, gensym("getdictionary"), gensym("patcher"), &held) != 0 || !held) {
        error("patcher file %s missing patcher!", name ? name : "");
        return nullptr;
    }
    auto* d = reinterpret_cast<t_dictionary*>(held);
    // A cached document is edited in place, so these entries are set again on every use.
    dictionary_deleteentry(d, gensym("arguments"));
    if (argc > 0 && argv)
        dictionary_appendatoms(d, gensym("arguments"), static_cast<long>(argc), argv);
    if (name && path) {
        dictionary_deleteentry(d, gensym("filename"));
        dictionary_appendsym(d, gensym("filename"), gensym(name));
        dictionary_deleteentry(d, gensym("vol"));
        dictionary_appendlong(d, gensym("vol"), path);
    }
    dictionary_deleteentry(d, gensym("classnamespace"));
    dictionary_appendsym(d, gensym("classnamespace"), namespace_or_box(ns));
    symbol* s_version = gensym("##loader_appversion##");
    void* previous = s_version->binding;
    object* version = nullptr;
    if (dictionary_getdictionary(d, gensym("appversion"), &version) == 0 && version)
        s_version->binding = version;
    atom a;
    atom_setobj(&a, d);
    void* made = object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
    s_version->binding = previous;
    if (!made)
        error("patcher file %s: its patcher could not be made", name ? name : "");
    return made;
}

void* jpatcher_load_fromdictionary(const char* name, short path, t_dictionary* d, t_atom_long argc, atom* argv)
{
    return jpatcher_load_fromdictionary_namespace(name, path, d, argc, argv, nullptr);
}

void* jpatcher_load_frombuffer_namespace(const char* name, short path, const char* text, t_atom_long length,
                                         t_atom_long argc, atom* argv, symbol* ns)
{
    if (!text || length <= 0 || !*text)
        return object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
    t_dictionary* d = parse_document(name, text, length);
    return d ? load_document(name, path, d, argc, argv, ns) : nullptr;
}

void* jpatcher_load_frombuffer(const char* name, short path, const char* text, t_atom_long length, t_atom_long argc,
                               atom* argv)
{
    return jpatcher_load_frombuffer_namespace(name, path, text, length, argc, argv, nullptr);
}

void* jpatcher_load_namespace(const char* name, short path, t_atom_long argc, atom* argv, symbol* ns)
{
    if (!name || sniff_patcher(name, path) != 1)
        return nullptr;
    ++g_jpatcher_loaddepth;
    const bool owncache = !s_cache;
    if (owncache)
        s_cache = new Cache;
    void* made = nullptr;
    auto hit = s_cache->find(cache_key(name, path));
    if (hit != s_cache->end()) {
        made = jpatcher_load_fromdictionary_namespace(name, path, hit->second, argc, argv, ns);
    } else {
        kiv::platform::PageText text;
        short err = read_file_text(name, path, text);
        if (err != 0) {
            error("can't load patcher: error %d opening %s", static_cast<int>(err), name);
        } else {
            const auto size = static_cast<t_atom_long>(text.size());
            // The cache goes with this load, and a file never loads itself inside its own load.
            s_top_not_kept = owncache;
            // A load with a cache of its own keeps no document: its entries are parsed one at a
            // time, and the text of those made is handed back as the load goes on.
            if (size > 0 && *text.data() && owncache && load_streamed(name, path, text, argc, argv, ns, &made)) {
                // made, or reported why not
            } else if (size > 0 && *text.data()) {
                // The text goes before the boxes are made.
                t_dictionary* d = parse_document(name, text.data(), size);
                text.reset();
                made = d ? load_document(name, path, d, argc, argv, ns) : nullptr;
            } else {
                made = jpatcher_load_frombuffer_namespace(name, path, text.data(), size, argc, argv, ns);
            }
            s_top_not_kept = false;
        }
    }
    if (owncache)
        free_cache();
    --g_jpatcher_loaddepth;
    return made;
}

void* jpatcher_load(const char* name, short path, t_atom_long argc, atom* argv)
{
    return jpatcher_load_namespace(name, path, argc, argv, nullptr);
}

}  // extern "C"
