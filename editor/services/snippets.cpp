// Snippets: the description of a selection saved as a snippet, the drop check and the drop,
// and finding snippets by id or name.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "files/fileref_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jdrag.h"
#include "kiv/jgraphics.h"
#include "kiv/jgraphics_image.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/json.h"
#include "kiv/jsnippet.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor {
namespace {

using kiv::files::fourcc;
// Describes a selection of boxes as a snippet, decides whether a dragged snippet file suits a
// patcher, pastes it, and builds the queries that look snippets up. getsnippetinfo fills a
// dictionary with name, type, objects, tags, description and picture. The drop check reads the
// type back from a file's "snippetinfo", compares it with the patcher's namespace and remembers
// the last answer in s_last. Lookups by id or name go through database_query, and a separate test
// tells whether a folder lies within the user's snippets folder.
constexpr size_t kTextMax = 511;

// While this is null, append_image falls back to the grey placeholder.
t_snippet_imagefn s_image = nullptr;

// The last drop check: repeated checks during one drag read the file once. The namespace is
// part of the key: a new patcher may take a freed one's address.
struct LastCheck {
    // Compared as an address and not followed, so it may outlast the patcher. The initial null
    // matches no call, since a null patcher is turned away earlier.
    t_jpatcher* patcher = nullptr;
    symbol* ns = nullptr;
    // Holds the text after cut, so it must be compared with a shortened item.
    std::string item;
    t_atom_long answer = 0;
} s_last;

bool starts(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

std::string cut(const std::string& s)
{
    // Counts bytes: a text of 600 keeps its first 511, which with the closing zero fills a buffer
    // of kTextMax + 1.
    return s.size() > kTextMax ? s.substr(0, kTextMax) : s;
}

symbol* text_of(t_dictionary* d, const char* key)
{
    symbol* s = nullptr;
    const char* str = nullptr;
    // Either form is accepted, because getsnippetinfo itself writes the type as a symbol and the
    // name as a string. A string is interned, so the result outlives the dictionary.
    if (dictionary_getsym(d, gensym(key), &s) == 0 && s)
        return s;
    if (dictionary_getstring(d, gensym(key), &str) == 0 && str)
        return gensym(str);
    return nullptr;
}

std::string default_name(t_jpatcher* p)
{
    // Taken from the outermost patcher, so a selection inside a subpatcher is labelled by the file
    // that holds it. An empty file name falls through to the patcher's name, then to the fixed
    // text.
    t_jpatcher* top = jpatcher_get_toppatcher(p);
    const char* from = "untitled patcher";
    if (top && top->filename && *top->filename->name)
        from = top->filename->name;
    else if (top && top->name && *top->name->name)
        from = top->name->name;
    char buf[kTextMax + 1];
    std::snprintf(buf, sizeof buf, "Untitled Snippet (from %s)", from);
    return buf;
}

// The snippet type of a patcher's namespace; null for "box" and unknown ones.
const char* type_of_namespace(symbol* ns, bool report)
{
    const std::string n = ns ? ns->name : "box";
    if (n == "box")
        return nullptr;
    if (n == "dsp.wom")
        return "womaudio";
    if (n == "zyt.wom")
        return "womvexlin";
    if (n == "wusk")
        return "wusk";
    if (report)
        error("unknown class name space %s", n.c_str());
    return nullptr;
}

struct Tags {
    // Flags go from false to true and not back while note runs over the boxes, so one matching
    // object is enough for a tag.
    bool midi = false, opengl = false, video = false, arvo = false, javascript = false, java = false, audio = false,
         wom = false;

    void note(object* o, const char* cls)
    {
        // Answering either port message is enough, so an object counts as midi even without "midi"
        // in its class name.
        if (zgetfn(o, gensym("inportdeleted")) || zgetfn(o, gensym("outportdeleted")) || std::strstr(cls, "midi"))
            midi = true;
        // The longer prefix is tested first: "zyt.gl.mesh" also starts with "zyt." and would be
        // tagged as video if the order were turned round.
        if (starts(cls, "zyt.gl."))
            opengl = true;
        else if (starts(cls, "zyt."))
            video = true;
        arvo |= starts(cls, "arvo.");
        javascript |= starts(cls, "js");
        java |= starts(cls, "qvj");
        audio |= std::strchr(cls, '~') != nullptr;
        wom |= object_attr_get(o, gensym("wom")) != nullptr;
    }

    std::string text(symbol* ns) const
    {
        std::vector<std::string> t;
        // The order of this table is the order of the tags in the text, whatever order the boxes
        // came in.
        const std::pair<bool, const char*> flags[] = {{midi, "midi"},   {javascript, "javascript"}, {java, "java"},
                                                      {audio, "audio"}, {video, "video"},           {opengl, "opengl"},
                                                      {arvo, "k4a"},    {wom, "wom"}};
        for (const auto& [on, tag] : flags)
            if (on)
                t.emplace_back(tag);
        const std::string n = ns ? ns->name : "box";
        // Namespaces other than box and wusk add one tag at the end, with "wompatcher" for those
        // not named here. Midi and audio objects in dsp.wom give "midi, audio, womaudio".
        if (n != "box" && n != "wusk")
            t.emplace_back(n == "dsp.wom" ? "womaudio" : n == "zyt.wom" ? "womvexlin" : "wompatcher");
        if (n == "wusk")
            t.emplace_back("wusk");
        std::string out;
        for (const std::string& s : t)
            out += (out.empty() ? "" : ", ") + s;
        return out;
    }
};

// A small grey picture for snippets that have no picture of their own.
void placeholder_image(char** base64, long* size)
{
    *base64 = nullptr;
    *size = 0;
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 64, 48);
    // Both outputs stay null and 0 here, and append_image then leaves the picture out.
    if (!s)
        return;
    if (t_jgraphics* g = jgraphics_create(s)) {
        jgraphics_set_source_rgba(g, 0.8, 0.8, 0.8, 1);
        jgraphics_paint(g);
        jgraphics_destroy(g);
    }
    jgraphics_write_image_surface_to_base64(s, 0, base64, size);
    jgraphics_surface_destroy(s);
}

void append_image(t_dictionary* info, object* view, t_atom_long count, atom* boxes)
{
    char* base64 = nullptr;
    long size = 0;
    // A picture needs boxes, a view and an installed maker. If one is missing, or drawing or
    // encoding gives nothing, base64 stays null and the placeholder takes over.
    if (count > 0 && view && s_image) {
        if (t_jsurface* s = s_image(view, 0, count, boxes, 0, 1, t_rect{0, 0, 0, 0})) {
            jgraphics_write_image_surface_to_base64(s, 0, &base64, &size);
            jgraphics_surface_destroy(s);
        }
    }
    if (!base64)
        placeholder_image(&base64, &size);
    if (base64) {
        dictionary_appendstring(info, gensym("image"), base64);
        sysmem_freeptr(base64);
    }
}

// The registered method: (view, info, count, boxes), or (info) alone as the file writer asks.
void* getsnippetinfo_method(t_jpatcher* p, void* a, void* b, void* c, void* d)
{
    // The class of the first argument tells the two forms apart. The short form passes no view or
    // boxes, so getsnippetinfo falls back to the first view and the whole patcher.
    if (a && object_classname(a) == gensym("dictionary"))
        return reinterpret_cast<void*>(static_cast<intptr_t>(
            getsnippetinfo(p, nullptr, static_cast<t_dictionary*>(a), 0, nullptr)));
    return reinterpret_cast<void*>(static_cast<intptr_t>(getsnippetinfo(
        p, static_cast<object*>(a), static_cast<t_dictionary*>(b), reinterpret_cast<t_atom_long>(c),
        static_cast<atom*>(d))));
}

// The file database is not part of this program: every query finds nothing.
t_kiv_err database_query(const std::string&)
{
    return -1;
}

}  // namespace
}  // namespace kiv::editor

using namespace kiv::editor;

extern "C" {

void snippet_init(void) {}

void snippet_setimagemaker(t_snippet_imagefn fn)
{
    s_image = fn;
}

void jpatcher_register_snippet(kivclass* c)
{
    // Registered as atomtype_cant because the arguments are raw pointers, not atoms from a
    // message.
    if (c)
        class_addmethod(c, kiv::objects::as_method(&getsnippetinfo_method), "getsnippetinfo", atomtype_cant, 0);
}

t_kiv_err getsnippetinfo(t_jpatcher* p, object* view, t_dictionary* info, t_atom_long count, atom* boxes)
{
    if (!p || !info)
        return 0;
    if (!view)
        view = jpatcher_get_firstview(reinterpret_cast<object*>(p));
    std::vector<atom> all;
    // Without a selection the whole patcher is described, walking its list from the last box to
    // the first, which also sets the order of the class names.
    if (count <= 0 || !boxes) {
        for (t_atom_long i = p->boxes ? linklist_getsize(p->boxes) : 0; i > 0; --i) {
            atom a;
            atom_setobj(&a, linklist_getindex(p->boxes, i - 1));
            all.push_back(a);
        }
        count = static_cast<t_atom_long>(all.size());
        // Taken once the vector is full, as growing it could move the atoms; the vector must live
        // as long as boxes is used.
        boxes = all.data();
    }
    // An entry the caller has filled in is kept. The same goes for type, tags and description, but
    // objects and image are appended without such a check.
    if (!dictionary_hasentry(info, gensym("name")))
        dictionary_appendstring(info, gensym("name"), cut(default_name(p)).c_str());
    if (const char* type = type_of_namespace(p->classnamespace, true); type && !dictionary_hasentry(info, gensym("type")))
        dictionary_appendsym(info, gensym("type"), gensym(type));
    Tags tags;
    std::vector<symbol*> classes;
    for (t_atom_long i = 0; i < count; ++i) {
        auto* box = static_cast<object*>(atom_getobj(boxes + i));
        object* o = box ? jbox_get_object(box) : nullptr;
        symbol* cls = o ? object_classname(o) : nullptr;
        // A box without an object adds no tag or class name, yet it still counts in the
        // description's number of objects.
        if (!cls || !*cls->name)
            continue;
        tags.note(o, cls->name);
        // Drops repeats and keeps first-seen order: button, toggle, button gives "button, toggle".
        if (std::find(classes.begin(), classes.end(), cls) == classes.end())
            classes.push_back(cls);
    }
    std::string objects;
    for (symbol* s : classes)
        objects += (objects.empty() ? "" : ", ") + std::string(s->name);
    dictionary_appendstring(info, gensym("objects"), objects.c_str());
    if (!dictionary_hasentry(info, gensym("tags")))
        dictionary_appendstring(info, gensym("tags"), tags.text(p->classnamespace).c_str());
    if (!dictionary_hasentry(info, gensym("description"))) {
        t_rect span{};
        jpatcher_boxspan(p, view, count, boxes, &span);
        char buf[kTextMax + 1];
        // The casts drop fractions: one box spanning 120.6 by 22 reads "120 x 22, containing 1
        // object".
        std::snprintf(buf, sizeof buf, "%d x %d, containing %ld %s", static_cast<int>(span.width),
                      static_cast<int>(span.height), static_cast<long>(count), count == 1 ? "object" : "objects");
        dictionary_appendstring(info, gensym("description"), buf);
    }
    append_image(info, view, count, boxes);
    return 0;
}

t_atom_long jpatcher_wantsdrag_snippetfile(t_jpatcher* p, const char* item)
{
    if (!p || !item)
        return 0;
    const std::string text = cut(item);
    if (s_last.patcher == p && s_last.ns == p->classnamespace && s_last.item == text)
        return s_last.answer;
    // Cleared before the file is read, so the early returns below leave no answer behind and a
    // file that could not be read is tried again next time.
    s_last = {};
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", text.c_str());
    short path = 0;
    t_fourcc outtype = 0;
    const t_fourcc types[] = {fourcc("mSnp")};
    t_dictionary* d = nullptr;
    if (locatefile_extended(name, &path, &outtype, types, 1) != 0 || dictionary_read(name, path, &d) != 0 || !d)
        return 0;
    t_dictionary* patcher = nullptr;
    t_dictionary* snip = nullptr;
    const bool found =
        dictionary_getdictionary(d, gensym("patcher"), reinterpret_cast<object**>(&patcher)) == 0 && patcher &&
        dictionary_getdictionary(patcher, gensym("snippetinfo"), reinterpret_cast<object**>(&snip)) == 0 && snip;
    // Read out before d is freed, because snip is part of it.
    symbol* type = found ? text_of(snip, "type") : nullptr;
    const std::string t = type ? type->name : "";
    object_free(d);
    if (!found)
        return 0;
    const std::string ns = p->classnamespace ? p->classnamespace->name : "box";
    t_atom_long answer = 0;
    // The two wom namespaces take just their own type. Elsewhere a type is refused if it starts
    // with "wom", so a snippet with no type may drop into a box patcher and "womaudio" may not.
    if (ns == "dsp.wom")
        answer = t == "womaudio";
    else if (ns == "zyt.wom")
        answer = t == "womvexlin";
    else
        answer = !starts(t.c_str(), "wom");
    s_last = {p, p->classnamespace, text, answer};
    return answer;
}

t_atom_long jpatcher_wantsdrag_snippet(t_jpatcher* p, struct _jdrag* drag)
{
    const char* item = drag ? jdrag_getitemstring(reinterpret_cast<t_jdrag*>(drag), 0, 0, 0) : nullptr;
    return jpatcher_wantsdrag_snippetfile(p, item);
}

t_kiv_err jpatcher_snippet_dropat(t_jpatcher* p, object* view, const char* path, double x, double y)
{
    // A bare file name is refused: the path must contain a slash or a colon.
    if (!p || !path || !std::strpbrk(path, "/:") || !p->controller)
        return -1;
    char conformed[MAX_PATH_CHARS];
    if (path_nameconform(path, conformed, PATH_STYLE_DEFAULT, PATH_TYPE_BOOT) != 0)
        return -1;
    auto* c = reinterpret_cast<t_jpatchercontroller*>(p->controller);
    // The controller is lent the view for the paste and loses it again whether or not the paste
    // worked, so it does not hold on to a view that may later be gone.
    jpatchercontroller_setpatcherview(c, view);
    // Lands 10 units left of and above the given point: a drop at 100, 60 pastes at 90, 50.
    const t_kiv_err err = jpatchercontroller_pastefileat(c, conformed, x - 10, y - 10);
    jpatchercontroller_setpatcherview(c, nullptr);
    return err;
}

t_kiv_err jpatcher_snippet_drop(t_jpatcher* p, struct _jdrag* drag, t_atom_long, object* view, const char* path)
{
    double x = 0, y = 0;
    if (drag)
        jdrag_getlocation(reinterpret_cast<t_jdrag*>(drag), view, &x, &y);
    return jpatcher_snippet_dropat(p, view, path, x, y);
}

t_atom_long snippet_file_to_dbid(const char*, short)
{
    return 0;
}

t_kiv_err snippet_locate(t_dictionary* query, char* name, short* path)
{
    // Cleared first, so a caller finds an empty name and path 0 when the lookup fails.
    if (name)
        *name = '\0';
    if (path)
        *path = 0;
    if (!query)
        return -1;
    t_atom_long id = 0;
    symbol* sname = text_of(query, "name");
    std::string condition;
    // An id wins over a name, and id 0 counts as not given.
    if (dictionary_getlong(query, gensym("id"), &id) == 0 && id != 0) {
        condition = " AND _id IS " + std::to_string(id);
    } else if (sname) {
        // The name is a value, never SQL text: quotes are doubled, and a name that reaches
        // outside its folder is no snippet name.
        const std::string n = sname->name;
        if (n.empty() || n.find('/') != std::string::npos || n == ".." || n.find("..") == 0)
            return -1;
        std::string quoted;
        for (char ch : n)
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        condition = " AND _name IS \"" + quoted + "\"";
    } else {
        return -1;
    }
    return database_query("SELECT _filename, _path FROM _things WHERE _kind IS 'snippetfile' AND _status IS ''" +
                          condition);
}

t_atom_long snippet_exists_forobjectname(const char* name)
{
    if (!name)
        return 0;
    char text[kTextMax + 1];
    // An object's example is looked for under a fixed pattern: "cycle~" asks for "cycle~ Example".
    std::snprintf(text, sizeof text, "%s Example", name);
    t_dictionary* q = dictionary_new();
    dictionary_appendstring(q, gensym("name"), text);
    char file[kTextMax + 1];
    short path = 0;
    const bool found = snippet_locate(q, file, &path) == 0 && path != 0;
    object_free(q);
    return found ? 1 : 0;
}

void snippet_showbrowserforname(const char* name)
{
    // Does nothing unless an object is bound to this symbol.
    if (!name || !gensym("##brenvik_file##")->binding)
        return;
    char arg[kTextMax + 64];
    // "cycle~" gives "#browse/false/kind/snippet/cycle~". The 64 extra bytes leave room for the 27
    // characters in front of the name.
    std::snprintf(arg, sizeof arg, "#browse/false/kind/snippet/%s", name);
    atom av[2];
    atom_setsym(av, gensym(arg));
    atom_setsym(av + 1, gensym("file"));
    object_new_typed(gensym("nobox"), gensym("unibrowser"), 2, av);
}

void snippet_showbrowserforid(t_atom_long id)
{
    database_query("SELECT _filename FROM _things WHERE _id = " + std::to_string(id));
}

t_atom_long snippet_pathisreadonly(short path)
{
    char user[MAX_PATH_CHARS] = "";
    char folder[MAX_PATH_CHARS] = "";
    const short userfolder = path_userkivfolder();
    // What cannot be worked out is reported as read-only; 0 is returned just when the folder is
    // shown to lie inside the snippets folder.
    if (!userfolder || path_toabsolutesystempath(userfolder, "snippets", user) != 0 ||
        path_toabsolutesystempath(path, "", folder) != 0)
        return 1;
    std::error_code ec;
    // Both paths are resolved in the same way, links included, so that real places are compared
    // and not spellings.
    const auto snippets = std::filesystem::weakly_canonical(user, ec);
    if (ec || !std::filesystem::is_directory(snippets, ec))
        return 1;
    const auto here = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return 1;
    // Inside: no step of the path from the snippets folder leads out of it.
    const auto rel = here.lexically_relative(snippets);
    // Empty when no relative path exists, as between two drives. The snippets folder itself gives
    // "." and a subfolder "sets" gives "sets", and both end in 0; a neighbour "snippets2" gives
    // "../snippets2" and ends in 1.
    if (rel.empty())
        return 1;
    for (const auto& part : rel)
        if (part == "..")
            return 1;
    return 0;
}

t_kiv_err patcherview_savesnippetwithname(object*, symbol*)
{
    return -1;
}

}  // extern "C"
