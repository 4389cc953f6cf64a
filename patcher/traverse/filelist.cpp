// The list of abstractions and externals a patcher tree uses, and its text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/fileref.h"
#include "kiv/patcher.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "traverse/traverse_internal.h"

namespace kiv::patcher {
namespace {

// External bundles are "<file name>.qvo" folders on every platform.
constexpr const char* kExternalSuffix = "qvo";
// The untranslated kind labels are 15 characters wide, so 19 leaves four spaces between the
// longest name and the path column.
constexpr t_atom_long kLabelColumns = 19;

symbol* nonempty(symbol* s)
{
    return s && s->name[0] ? s : nullptr;
}

// A class counts as external only if it has a path; built-in classes and null objects give null.
kivclass* external_class(object* o)
{
    kivclass* c = o ? object_class(o) : nullptr;
    return c && class_getpath(c) ? c : nullptr;
}

// The class's file name wins over its class name, since the two can differ. The class must not be
// null.
std::string external_file(kivclass* c)
{
    symbol* file = c->file_name ? c->file_name : c->name;
    return std::string(file->name) + "." + kExternalSuffix;
}

// Unsaved and nameless patchers are left out. Duplicates are recognised by name, so an abstraction
// used ten times is listed once.
void add_patcher(t_linklist* list, t_jpatcher* p)
{
    symbol* name = listed_patcher_name(p);
    if (p->path && nonempty(name) && !jpatcher_findnamedpatcher(list, name))
        linklist_append(list, p);
}

bool is_abstraction(object* o)
{
    return ispatcher(o) != 0;
}

// Empty for an object that is neither a patcher nor an external, and for a patcher without a name.
std::string listed_name(object* o)
{
    if (is_abstraction(o)) {
        symbol* name = listed_patcher_name(reinterpret_cast<t_jpatcher*>(o));
        return name ? name->name : "";
    }
    kivclass* c = external_class(o);
    return c ? external_file(c) : "";
}

// The folder path of the listed file.
std::string listed_path(object* o)
{
    // Starts out zeroed, so an object that fits neither branch gives an empty path.
    char out[MAX_PATH_CHARS] = {};
    if (is_abstraction(o)) {
        auto p = reinterpret_cast<t_jpatcher*>(o);
        path_topathname(static_cast<short>(p->path), listed_name(o).c_str(), out);
    } else if (kivclass* c = external_class(o)) {
        path_topathname(class_getpath(c), external_file(c).c_str(), out);
    }
    return out;
}

const char* kind_label(object* o)
{
    if (is_abstraction(o))
        return str_tr("Abstraction    ");
    // "dsp64" is tested first, so an object that answers both messages gets the 64 label. The
    // trailing spaces keep the names aligned in a column.
    if (zgetfn(o, gensym("dsp64")))
        return str_tr("Zuk64 Object   ");
    if (!zgetfn(o, gensym("dsp")))
        return str_tr("Kiv Object     ");
    return str_tr("Zuk32 Object   ");
}

// Abstractions first, by name; then externals by class name.
bool listed_before(object* a, object* b)
{
    const bool pa = is_abstraction(a), pb = is_abstraction(b);
    if (pa != pb)
        return pa;
    if (pa)
        return listed_name(a) < listed_name(b);
    return std::strcmp(object_classname(a)->name, object_classname(b)->name) < 0;
}

}  // namespace

// The name used for listing, comparing and collecting: file name, then title, then the patcher it
// was copied from. Empty symbols are passed over, and null means none of the three is set.
symbol* listed_patcher_name(t_jpatcher* p)
{
    if (!p)
        return nullptr;
    if (symbol* s = nonempty(p->filename))
        return s;
    if (symbol* s = nonempty(p->title))
        return s;
    return nonempty(p->copiedfrom);
}

// The caller owns the returned list and must free it. Its entries are references to live objects,
// which must not be freed with it.
t_linklist* unique_files(t_jpatcher* p)
{
    t_linklist* list = linklist_new();
    linklist_flags(list, LINKLIST_FLAG_REFERENCE);
    iterate_with(p, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_OBJECTS,
                 [&](void* o) { return jpatcher_uniquelist(list, static_cast<object*>(o)); });
    // The entries are copied out, sorted and put back in order. Clearing in between drops only the
    // references, so the objects in the vector stay valid.
    std::vector<object*> items;
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        items.push_back(static_cast<object*>(linklist_getindex(list, i)));
    std::stable_sort(items.begin(), items.end(), listed_before);
    linklist_clear(list);
    for (object* o : items)
        linklist_append(list, o);
    return list;
}

std::string listing_title(t_jpatcher* p)
{
    symbol* name = listed_patcher_name(p);
    char text[MAX_FILENAME_CHARS + 64];
    // A name too long for the buffer is cut by snprintf, which still ends the text properly.
    std::snprintf(text, sizeof text, str_tr("File List (%s)"), name ? name->name : "");
    return text;
}

std::string listing_text(t_jpatcher* p)
{
    symbol* name = listed_patcher_name(p);
    char head[MAX_FILENAME_CHARS + 64];
    std::snprintf(head, sizeof head, str_tr("Externals and subpatcher files for %s:\n"), name ? name->name : "");
    std::string text = head;
    t_linklist* list = unique_files(p);
    // The lambda captures nothing, so it can be stored as a plain function pointer; the string it
    // appends to travels in the listing's text field.
    t_jpatcher_listing listing{0, [](void* to, const char* line) { *static_cast<std::string*>(to) += line; }, &text};
    // A first pass over the names is needed because the path column depends on the longest of
    // them. Only the second pass writes lines.
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        jpatcher_longestobjectname_cb(static_cast<object*>(linklist_getindex(list, i)), &listing.longest);
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        jpatcher_postobject_cb(static_cast<object*>(linklist_getindex(list, i)), &listing);
    object_free(list);
    return text;
}

}  // namespace kiv::patcher

extern "C" {

// Takes one object of the traversal and adds at most one entry per patcher name and per external
// class.
t_atom_long jpatcher_uniquelist(t_linklist* list, object* o)
{
    using namespace kiv::patcher;
    if (!list || !o)
        return 0;
    if (ispatcher(o)) {
        add_patcher(list, reinterpret_cast<t_jpatcher*>(o));
        return 0;
    }
    // Externals are compared by class name, so the first object met stands for all others of its
    // class.
    if (kivclass* c = external_class(o); c && !jpatcher_findnamedextern(list, c->name))
        linklist_append(list, o);
    // An object may hold patchers of its own. The index keeps the position between calls, and the
    // loop ends when no further one is returned.
    t_atom_long index = 0;
    while (void* sub = object_subpatcher(o, &index, nullptr))
        if (ispatcher(sub))
            add_patcher(list, static_cast<t_jpatcher*>(sub));
    return 0;
}

object* jpatcher_findnamedextern(t_linklist* list, symbol* classname)
{
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i) {
        auto o = static_cast<object*>(linklist_getindex(list, i));
        // Symbols are unique per text, so comparing pointers compares names.
        if (!ispatcher(o) && object_classname(o) == classname)
            return o;
    }
    return nullptr;
}

// Matches by the same name that add_patcher looks up, which is what makes its duplicate check
// work. A null list simply finds nothing.
t_jpatcher* jpatcher_findnamedpatcher(t_linklist* list, symbol* name)
{
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i) {
        auto o = static_cast<object*>(linklist_getindex(list, i));
        if (ispatcher(o) && kiv::patcher::listed_patcher_name(reinterpret_cast<t_jpatcher*>(o)) == name)
            return reinterpret_cast<t_jpatcher*>(o);
    }
    return nullptr;
}

// Only ever raises the length, so the caller sets it to 0 before the first object.
t_atom_long jpatcher_longestobjectname_cb(object* o, t_atom_long* length)
{
    if (o && length)
        *length = std::max(*length, static_cast<t_atom_long>(kiv::patcher::listed_name(o).size()));
    return 0;
}

}  // extern "C"

void kiv::patcher::show_listing(t_jpatcher* p)
{
    const std::string title = listing_title(p);
    const std::string text = listing_text(p);
    // With a text window available the whole text goes there at once; otherwise it is posted line
    // by line.
    if (auto window = jtraverse_hooks()->textwindow) {
        window(title.c_str(), text.c_str());
        return;
    }
    // The text "a\nb\n" posts "a" and "b": after the second line from is 4, the size of the text,
    // so the final newline causes no empty post.
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        // The line is passed as an argument, not as the format, so a percent sign in a file name
        // is printed as it is.
        post("%s", text.substr(from, end - from).c_str());
        from = end + 1;
    }
}

extern "C" {

t_atom_long jpatcher_postobject_cb(object* o, t_jpatcher_listing* listing)
{
    using namespace kiv::patcher;
    if (!o || !listing || !listing->write)
        return 0;
    std::string line = std::string(kind_label(o)) + listed_name(o);
    // With a longest name of 12 characters the width is 31, and each path starts after that many
    // characters.
    const auto width = static_cast<size_t>(listing->longest + kLabelColumns);
    // The subtraction is unsigned, so it is done only when the line is shorter than the width;
    // otherwise it would wrap to a huge count.
    if (line.size() < width)
        line.append(width - line.size(), ' ');
    line += listed_path(o) + "\n";
    listing->write(listing->text, line.c_str());
    return 0;
}

void jpatcher_listfiles(t_jpatcher* p)
{
    if (p)
        kiv::patcher::show_listing(p);
}

}  // extern "C"
