// The object box as its own completion provider while its text is edited: the token mode of
// the text, candidate class names, and the argument and attribute records, description and
// digest of a class from its reference information.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jautocomplete.h"
#include "kiv/nametab.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool starts_with(const std::string& s, const std::string& prefix, bool ignoreCase)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char a = ignoreCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))) : s[i];
        const char b = ignoreCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(prefix[i]))) : prefix[i];
        if (a != b)
            return false;
    }
    return true;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

t_dictionary* class_info(symbol* cls)
{
    return static_cast<t_dictionary*>(kivcore_object_refpage_get_class_info_fromclassname(cls));
}

char* info_string(t_dictionary* d, const char* key)
{
    const char* s = nullptr;
    if (d && dictionary_getstring(d, gensym(key), &s) == 0 && s)
        return autocomplete_strdup(s);
    symbol* sym = nullptr;
    if (d && dictionary_getsym(d, gensym(key), &sym) == 0 && sym)
        return autocomplete_strdup(sym->name);
    return nullptr;
}

// The dictionaries of an array entry of the class information.
std::vector<t_dictionary*> info_entries(t_dictionary* d, const char* key)
{
    std::vector<t_dictionary*> out;
    long ac = 0;
    atom* av = nullptr;
    if (!d || dictionary_getatoms(d, gensym(key), &ac, &av) != 0)
        return out;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_object && atom_getobj(av + i))
            out.push_back(static_cast<t_dictionary*>(atom_getobj(av + i)));
    return out;
}

// Class names of the loaded "box" classes and the name table for the query kind, each once
// ignoring case.
std::vector<symbol*> candidates(const std::string& word, t_atom_long kind)
{
    std::vector<symbol*> out;
    std::vector<std::string> seen;
    const auto add = [&](symbol* s) {
        const std::string key = lower(s->name);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return;
        seen.push_back(key);
        out.push_back(s);
    };
    t_atom_long n = 0;
    symbol** names = nullptr;
    class_namespace_getclassnames(gensym("box"), &n, &names);
    std::vector<symbol*> classes(names, names + (names ? n : 0));
    sysmem_freeptr(names);
    std::sort(classes.begin(), classes.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    const std::string lw = lower(word);
    for (symbol* s : classes) {
        const std::string name = s->name;
        if (kind == 0 ? starts_with(name, word, true)
                      : !starts_with(name, word, true) &&
                            lower(name).find(kind == 1 ? "." + lw : lw) != std::string::npos)
            add(s);
    }
    if (kind <= 1) {
        t_atom_long count = 0;
        symbol** matches = nullptr;
        nametab_getmatches(word.c_str(), &count, &matches, kind == 0 ? 1 : 2);
        for (t_atom_long i = 0; matches && i < count; ++i)
            add(matches[i]);
        sysmem_freeptr(matches);
    }
    return out;
}

// Zeroed records for the entries, in kernel memory, each with its name; null for none.
template <class Record>
Record* new_records(const std::vector<t_dictionary*>& entries)
{
    if (entries.empty())
        return nullptr;
    auto* r = reinterpret_cast<Record*>(sysmem_newptrclear(static_cast<t_ptr_uint>(entries.size() * sizeof(Record))));
    for (size_t i = 0; r && i < entries.size(); ++i) {
        symbol* name = nullptr;
        dictionary_getsym(entries[i], gensym("name"), &name);
        r[i].name = name ? name : gensym("");
    }
    return r;
}

object* newobj_autocompletion(t_jnewobj* x)
{
    return reinterpret_cast<object*>(x);
}

t_atom_long newobj_tokenmode(t_jnewobj*, const char* text, t_atom_long caret, const char** start)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p && is_blank(*p))
        ++p;
    if (start)
        *start = p;
    const char* blank = p;
    while (*blank && !is_blank(*blank))
        ++blank;
    if (!*blank || caret <= blank - text)
        return 0;
    for (const char* w = blank; *w;) {
        while (*w && is_blank(*w))
            ++w;
        if (*w == '@')
            return 2;
        while (*w && !is_blank(*w))
            ++w;
    }
    return 1;
}

void newobj_autocompletion_query(t_jnewobj*, const char* word, t_atom_long kind, t_atom_long* count,
                                 symbol*** names, symbol*** kinds, object** history, t_atom_long* sort)
{
    const std::vector<symbol*> found = candidates(word ? word : "", kind);
    *count = static_cast<t_atom_long>(found.size());
    *names = nullptr;
    *kinds = nullptr;
    if (history)
        *history = nullptr;
    if (sort)
        *sort = 1;
    if (found.empty())
        return;
    *names = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_ptr_uint>(found.size() * sizeof(symbol*))));
    *kinds = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_ptr_uint>(found.size() * sizeof(symbol*))));
    if (!*names || !*kinds) {
        sysmem_freeptr(*names);
        sysmem_freeptr(*kinds);
        *names = *kinds = nullptr;
        *count = 0;
        return;
    }
    std::copy(found.begin(), found.end(), *names);
    std::fill(*kinds, *kinds + found.size(), gensym("object"));
}

void newobj_getargumentinfo(t_jnewobj*, symbol* cls, t_atom_long* count, t_autocomplete_argument** records)
{
    *count = 0;
    *records = nullptr;
    kivclass* c = class_findbyname(gensym("box"), cls);
    if (c && class_is_ui(c))
        return;
    const auto entries = info_entries(class_info(cls), "objargs");
    auto* r = new_records<t_autocomplete_argument>(entries);
    if (!r)
        return;
    for (size_t i = 0; i < entries.size(); ++i) {
        r[i].fullname = info_string(entries[i], "fullname");
        r[i].type = info_string(entries[i], "type");
        r[i].digest = info_string(entries[i], "digest");
        r[i].description = info_string(entries[i], "description");
        t_atom_long optional = 1;
        dictionary_getlong(entries[i], gensym("optional"), &optional);
        r[i].optional = static_cast<long>(optional);
    }
    *records = r;
    *count = static_cast<t_atom_long>(entries.size());
}

void newobj_getattributeinfo(t_jnewobj*, symbol* cls, t_atom_long* count, t_autocomplete_attribute** records)
{
    *count = 0;
    *records = nullptr;
    std::vector<t_dictionary*> entries;
    for (t_dictionary* e : info_entries(class_info(cls), "attributes")) {
        t_atom_long settable = 1;
        dictionary_getlong(e, gensym("set"), &settable);
        if (settable)
            entries.push_back(e);
    }
    auto* r = new_records<t_autocomplete_attribute>(entries);
    if (!r)
        return;
    for (size_t i = 0; i < entries.size(); ++i) {
        r[i].type = info_string(entries[i], "type");
        r[i].description = info_string(entries[i], "description");
        r[i].digest = info_string(entries[i], "digest");
        t_atom_long size = 1;
        dictionary_getlong(entries[i], gensym("size"), &size);
        r[i].size = static_cast<long>(size);
        r[i].defaultValue = info_string(entries[i], "default");
    }
    *records = r;
    *count = static_cast<t_atom_long>(entries.size());
}

void newobj_replacenametext(t_jnewobj*, const char* name, const char* text, t_atom_long, char** newText,
                            t_atom_long* selStart, t_atom_long* selEnd)
{
    const std::string n = name ? name : "";
    const char* p = text ? text : "";
    while (*p && is_blank(*p))
        ++p;
    const char* rest = p;
    while (*rest && !is_blank(*rest))
        ++rest;
    *newText = autocomplete_strdup((n + rest).c_str());
    // The editor counts characters, not bytes.
    const auto characters = std::count_if(n.begin(), n.end(), [](char c) { return (c & 0xC0) != 0x80; });
    *selStart = *selEnd = static_cast<t_atom_long>(characters);
}

void newobj_getdescription(t_jnewobj*, symbol* name, symbol*, char** text)
{
    t_dictionary* d = class_info(name);
    *text = info_string(d, "description_xml");
    if (!*text)
        *text = info_string(d, "description");
}

void newobj_getnametextandicon(t_jnewobj*, symbol* name, symbol*, char** text, void** surface)
{
    *text = info_string(class_info(name), "digest");
    if (surface)
        *surface = nullptr;
}

}  // namespace

void add_completion_methods(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&newobj_autocompletion), "autocompletion", atomtype_cant, 0);
    class_addmethod(c, as_method(&newobj_tokenmode), "tokenmode", atomtype_cant, 0);
    class_addmethod(c, as_method(&newobj_autocompletion_query), "autocompletion_query", atomtype_cant, 0);
    class_addmethod(c, as_method(&newobj_getargumentinfo), "getargumentinfo", atomtype_cant, 0);
    class_addmethod(c, as_method(&newobj_getattributeinfo), "getattributeinfo", atomtype_cant, 0);
    class_addmethod(c, as_method(&newobj_replacenametext), "replacenametext", atomtype_cant, 0);
    class_addmethod(c, as_method(&newobj_getdescription), "getdescription", atomtype_cant, 0);
    class_addmethod(c, as_method(&newobj_getnametextandicon), "getnametextandicon", atomtype_cant, 0);
}

}  // namespace kiv::editor
