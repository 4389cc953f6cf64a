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
#include "kiv/classfind.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jpatcher.h"
#include "kiv/text.h"
#include "kiv/jautocomplete.h"
#include "kiv/nametab.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "objectbox/completion_internal.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The box's class namespace: its patcher's "classnamespace", "box" when there is none.
symbol* box_namespace(t_jnewobj* x)
{
    // A null box, a null patcher and a namespace with an empty name fall back to "box" as well.
    t_jpatcher* p = x ? patcher_of(x) : nullptr;
    return p && p->classnamespace && p->classnamespace->name[0] ? p->classnamespace : gensym("box");
}

// Tries the entry as a string, then as a symbol, then as an atom of any type but object turned
// into text, so a number also comes back as a string. The result is a copy made by
// autocomplete_strdup, or null when the dictionary is null or nothing fits.
char* info_string(t_dictionary* d, const char* key)
{
    const char* s = nullptr;
    if (d && dictionary_getstring(d, gensym(key), &s) == 0 && s)
        return autocomplete_strdup(s);
    symbol* sym = nullptr;
    if (d && dictionary_getsym(d, gensym(key), &sym) == 0 && sym)
        return autocomplete_strdup(sym->name);
    atom a;
    if (d && dictionary_getatom(d, gensym(key), &a) == 0 && atom_gettype(&a) != atomtype_object) {
        char* text = nullptr;
        long size = 0;
        if (atom_gettext(1, &a, &size, &text, 0) == 0 && text) {
            char* copy = autocomplete_strdup(text);
            sysmem_freeptr(text);
            return copy;
        }
    }
    return nullptr;
}

// A name and its dictionary (null when the entry is not one) per key of a dictionary entry of
// the class information, in key order.
struct Entry {
    symbol* name;
    t_dictionary* d;
};

std::vector<Entry> info_entries(t_dictionary* info, const char* key)
{
    std::vector<Entry> out;
    object* o = nullptr;
    if (!info || dictionary_getdictionary(info, gensym(key), &o) != 0 || !o)
        return out;
    auto* d = reinterpret_cast<t_dictionary*>(o);
    long n = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != 0)
        return out;
    for (long i = 0; i < n; ++i) {
        object* e = nullptr;
        // An entry that is not a dictionary is kept with a null one, so that its name still gets a
        // record.
        if (dictionary_getdictionary(d, keys[i], &e) != 0)
            e = nullptr;
        out.push_back({keys[i], reinterpret_cast<t_dictionary*>(e)});
    }
    dictionary_freekeys(d, n, keys);
    return out;
}

// Zeroed records for the entries, in kernel memory, each with its name; null for none.
template <class Record>
Record* new_records(const std::vector<Entry>& entries)
{
    // Null means no entries or no memory, and both callers then report a count of 0. The clearing
    // matters because an entry without a dictionary leaves most fields unfilled.
    if (entries.empty())
        return nullptr;
    auto* r = reinterpret_cast<Record*>(sysmem_newptrclear(static_cast<t_ptr_uint>(entries.size() * sizeof(Record))));
    for (size_t i = 0; r && i < entries.size(); ++i)
        r[i].name = entries[i].name;
    return r;
}

object* newobj_autocompletion(t_jnewobj* x)
{
    return reinterpret_cast<object*>(x);
}

// Returns 0 while the caret is in the first word or no blank follows that word, 2 past it when a
// later word starts with '@', and 1 otherwise. In "cycle~ 440" the first blank is at 6, so a caret
// at 6 gives 0 and one at 7 gives 1; "cycle~ @phase" gives 2 at 7.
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
    // Goes word by word, so that an '@' inside a word, as in "a@b", does not count.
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

void newobj_autocompletion_query(t_jnewobj* x, const char* text, t_atom_long mode, t_atom_long* count,
                                 symbol*** names, symbol*** kinds, t_hashtab** history, t_atom_long* handled)
{
    if (handled)
        *handled = 1;
    // Stands in when the caller passes no place for the history table. A table that lands here is
    // freed below; one handed to the caller is not.
    t_hashtab* ignored = nullptr;
    symbol* ns = box_namespace(x);
    if (ns != gensym("box"))
        namespace_query(ns, text ? text : "", mode, count, names, kinds, history ? history : &ignored);
    else
        box_class_query(text ? text : "", mode, count, names, kinds, history ? history : &ignored);
    if (ignored)
        object_free(ignored);
}

// Returns the number of "objargs" records, except that a UI class returns 1 with a count of 0 and
// null records. Callers need count, not the result, for the length of the array.
t_atom_long newobj_getargumentinfo(t_jnewobj* x, symbol* cls, t_atom_long* count, t_autocomplete_argument** records)
{
    *count = 0;
    *records = nullptr;
    kivclass* c = cls ? class_findbyname_casefree(box_namespace(x), cls) : nullptr;
    if (c && class_is_ui(c))
        return 1;
    const auto entries = info_entries(class_info(cls), "objargs");
    auto* r = new_records<t_autocomplete_argument>(entries);
    if (!r)
        return 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Stays for an entry without a dictionary; with one, the value starts from 0 and is read
        // from the "optional" key.
        r[i].optional = 1;
        t_dictionary* e = entries[i].d;
        if (!e)
            continue;
        r[i].fullname = info_string(e, "fullname");
        r[i].digest = info_string(e, "digest");
        r[i].description = info_string(e, "description");
        r[i].type = info_string(e, "type");
        t_atom_long optional = 0;
        dictionary_getlong(e, gensym("optional"), &optional);
        r[i].optional = optional != 0 ? 1 : 0;
    }
    *records = r;
    *count = static_cast<t_atom_long>(entries.size());
    return *count;
}

// Attributes that cannot be set are dropped before the records are made, so that array and count
// agree. If none remain, the result is 0 with null records.
t_atom_long newobj_getattributeinfo(t_jnewobj*, symbol* cls, t_atom_long* count, t_autocomplete_attribute** records)
{
    *count = 0;
    *records = nullptr;
    std::vector<Entry> entries;
    for (const Entry& e : info_entries(class_info(cls), "attributes")) {
        // A missing "set" keeps the attribute; a "set" of 0 drops it.
        t_atom_long settable = 1;
        if (e.d && dictionary_hasentry(e.d, gensym("set")))
            dictionary_getlong(e.d, gensym("set"), &settable);
        if (settable)
            entries.push_back(e);
    }
    auto* r = new_records<t_autocomplete_attribute>(entries);
    if (!r)
        return 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        t_dictionary* e = entries[i].d;
        r[i].marked = 0;
        if (!e)
            continue;
        r[i].digest = info_string(e, "digest");
        r[i].description = info_string(e, "description");
        r[i].type = info_string(e, "type");
        r[i].defaultValue = info_string(e, "default_value");
        t_atom_long size = 0;
        dictionary_getlong(e, gensym("size"), &size);
        r[i].size = static_cast<long>(size);
    }
    *records = r;
    *count = static_cast<t_atom_long>(entries.size());
    return *count;
}

// Puts name in place of the first word, drops the blanks before it and keeps the rest: " cyc 440"
// with "cycle~" becomes "cycle~ 440". Both selection ends land right after the name, here at 6.
// Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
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

// The result tells whether class information exists, not whether a text was found: it can be 1
// with a null text.
t_atom_long newobj_getdescription(t_jnewobj*, symbol* name, symbol*, char** text)
{
    t_dictionary* d = class_info(name);
    *text = info_string(d, "description_xml");
    if (!*text)
        *text = info_string(d, "description");
    return d ? 1 : 0;
}

void newobj_getnametextandicon(t_jnewobj*, symbol* name, symbol*, char** text, void** surface)
{
    *text = info_string(class_info(name), "digest");
    // An abstraction: the digest of the file's own name.
    char file[512] = "";
    // The name is cut at its last dot, so a file "a.b.ext" is looked up as "a.b".
    if (!*text && name && nametab_filename(file, name) == 1) {
        char* dot = std::strrchr(file, '.');
        if (dot)
            *dot = 0;
        *text = info_string(class_info(gensym(file)), "digest");
    }
    if (surface)
        *surface = nullptr;
}

}  // namespace

// Null for a null class. info_string and info_entries accept a null dictionary, so their callers
// pass this result on without a test.
t_dictionary* class_info(symbol* cls)
{
    return cls ? static_cast<t_dictionary*>(kivcore_object_refpage_get_class_info_fromclassname(cls)) : nullptr;
}

// The digest may be stored as a string or as a symbol; either is searched, and case counts. An
// empty text matches any digest that exists, while a class without one gives false.
bool class_digest_contains(symbol* cls, const char* text)
{
    const char* digest = nullptr;
    t_dictionary* d = class_info(cls);
    symbol* s = nullptr;
    if (d && dictionary_getstring(d, gensym("digest"), &digest) == 0 && digest)
        return std::strstr(digest, text) != nullptr;
    return d && dictionary_getsym(d, gensym("digest"), &s) == 0 && s && std::strstr(s->name, text) != nullptr;
}

// Callers reach these methods by name, so a name or a parameter list must change together with the
// code that sends the message.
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
