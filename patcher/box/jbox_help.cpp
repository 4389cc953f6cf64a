// A box's description, help and reference pages, and the editor methods that expose them.
#include <atomic>
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jboxhelp.h"
#include "kiv/jdocs.h"
#include "kiv/nametab.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Size of the name buffers with the closing zero, so a name has at most 511 characters.
constexpr size_t kNameRoom = 512;

// Null until jbox_set_refpage_opener is called. Atomic, so that it can be replaced while
// jbox_reference reads it.
std::atomic<t_jbox_refpage_opener> s_refpage{nullptr};

object* as_object(t_jbox* b)
{
    return reinterpret_cast<object*>(b);
}

// The object's "helpname" answer; empty when it has no such method or answers nothing.
std::string ask_helpname(object* o)
{
    if (!o || !zgetfn(o, gensym("helpname")))
        return {};
    // Zeroed first, so a method that writes nothing yields an empty string.
    char buf[kNameRoom] = {};
    object_method(o, gensym("helpname"), buf);
    // Makes sure the conversion to a string stops inside the buffer.
    buf[kNameRoom - 1] = 0;
    return buf;
}

// The text the box shows, through its text field.
std::string box_text(t_jbox* b)
{
    object* tf = b->b_textfield;
    if (!tf || object_isnogood(tf) || !zgetfn(tf, gensym("getptr")))
        return {};
    const char* text = static_cast<const char*>(object_method(tf, gensym("getptr")));
    return text ? text : "";
}

// The text between leading spaces and the next space: "  metro 500" starts at 2, the next space is
// at 7, and the result is "metro". With no later space the length is huge and substr stops at the
// end of the text. Only spaces separate words.
std::string first_word(const std::string& text)
{
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find(' ', start) - start);
}

std::string subpatcher_description(t_jbox* b, object* patcher)
{
    std::string text = object_classname(b) == gensym("bpatcher") ? "bpatcher - " : "patcher - ";
    symbol* file = patcher ? jpatcher_get_filename(patcher) : nullptr;
    // An unsaved or embedded patcher may have no file name; its own name is used then. With
    // neither, the prefix stands alone.
    if (!file || !file->name[0])
        file = patcher ? jpatcher_get_name(patcher) : nullptr;
    if (file && file->name[0])
        text += file->name;
    if (text.size() > kNameRoom - 1)
        text.resize(kNameRoom - 1);
    return text;
}

// Copies at most length - 1 characters and always closes the text: with length 4, "metro" becomes
// "met". A null buffer or a length of 0 or less leaves everything untouched.
void copy_out(char* out, long length, const std::string& text)
{
    if (!out || length <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

extern "C" {

// Starts from the class name of the object, or of the box when it has no object, and replaces it
// with something more exact where that name alone says too little.
symbol* jbox_getdescription(t_jbox* b)
{
    if (!b)
        return gensym("");
    object* o = jbox_getobject(b);
    symbol* cls = o ? object_classname(o) : object_classname(b);
    std::string name = cls ? cls->name : "";
    // Several objects share this class name, so it does not identify the box. The object's own
    // "helpname" is preferred; the first word of the box text is tried only when the object has no
    // such method, not when its answer is empty.
    if (nametab_objectcount(name.c_str()) > 1) {
        if (zgetfn(o, gensym("helpname"))) {
            if (std::string h = ask_helpname(o); !h.empty())
                name = h;
        } else if (std::string w = first_word(box_text(b)); !w.empty()) {
            name = w;
        }
    }
    // Tested on the name as it stands after the replacement above, not on the class.
    if (name == "jpatcher")
        return gensym(subpatcher_description(b, o).c_str());
    if (name == "jbogus") {
        std::string h = ask_helpname(o);
        return gensym(h.empty() ? "jbogus" : h.c_str());
    }
    return gensym(name.c_str());
}

t_kiv_err jbox_attrgetdescription(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    atom* a = kiv::patcher::answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    atom_setsym(a, jbox_getdescription(b));
    return 0;
}

// Fills helpname and, for some objects, displayname. displayname is emptied at once, but helpname
// is left as it was on the early returns, so the caller must clear it beforehand, as jbox_help
// does.
void jbox_get_helpname_for_namespace(t_jbox* b, symbol* ns, char* helpname, char* displayname, long length)
{
    copy_out(displayname, length, "");
    if (!b)
        return;
    object* o = jbox_getobject(b);
    if (ns == gensym("box") || ns == gensym("wusk")) {
        symbol* cls = o ? object_classname(o) : nullptr;
        if (!o || !cls || !cls->name[0])
            return;
        // A patcher object answers for itself, and displayname stays empty.
        if (cls == gensym("jpatcher")) {
            object_method(o, gensym("helpname"), helpname);
            return;
        }
        if (zgetfn(o, gensym("helpdisplayname")))
            object_method(o, gensym("helpdisplayname"), displayname);
        if (zgetfn(o, gensym("helpname"))) {
            object_method(o, gensym("helpname"), helpname);
            return;
        }
        // Without a "helpname" method the description serves as the help name.
        copy_out(helpname, length, jbox_getdescription(b)->name);
        return;
    }
    if (b->b_textfield) {
        std::string text = box_text(b);
        // Any other namespace takes the box text up to the first space, so "metro 500" gives
        // "metro"; a text without a space is taken whole.
        copy_out(helpname, length, text.substr(0, text.find(' ')));
    } else {
        symbol* cls = o ? object_classname(o) : object_classname(b);
        copy_out(helpname, length, cls ? cls->name : "");
    }
}

void jbox_help(t_jbox* b)
{
    if (!b)
        return;
    char name[kNameRoom] = {};
    char display[kNameRoom] = {};
    jbox_get_helpname_for_namespace(b, gensym("box"), name, display, kNameRoom);
    name[kNameRoom - 1] = 0;
    // An empty name means that no help name was found, and nothing is opened.
    if (name[0])
        classname_openhelp(name);
}

void jbox_reference(t_jbox* b)
{
    if (!b)
        return;
    object* o = jbox_getobject(b);
    object* target = o ? o : as_object(b);
    symbol* cls = object_classname(target);
    // A "jbogus" object has a class name but no page to show, so it goes on to the error below.
    if (cls && cls->name[0] && cls != gensym("jbogus")) {
        // The opener is loaded once into a local, so the pointer tested is the pointer called.
        // While none is set, the request ends here without an error.
        if (t_jbox_refpage_opener open = s_refpage.load())
            open(cls, gensym("box"));
        return;
    }
    char name[kNameRoom] = {};
    char display[kNameRoom] = {};
    jbox_get_helpname_for_namespace(b, gensym("box"), name, display, kNameRoom);
    name[kNameRoom - 1] = 0;
    object_error(target, "no reference for %s", name);
}

void jbox_openquery(t_jbox*) {}

t_kiv_err openhelp(object*, const char*)
{
    return -1;
}

// Returns the previous opener, so a caller can put it back later. The exchange is one atomic step.
t_jbox_refpage_opener jbox_set_refpage_opener(t_jbox_refpage_opener opener)
{
    return s_refpage.exchange(opener);
}

void jbox_register_editor(kivclass* c)
{
    using kiv::objects::as_method;
    if (!c)
        return;
    // Read-only: there is a getter, which answers with jbox_getdescription, and no setter.
    if (void* attr = attribute_new("description", gensym("symbol"), attrflag_noset | attrflag_nouserset,
                                   as_method(&jbox_attrgetdescription), nullptr)) {
        class_addattr(c, attr);
        class_attr_addattr_parse(c, "description", "jboxattr", gensym("long"), 0, "1");
        class_attr_addattr_parse(c, "description", "invisible", gensym("long"), 0, "1");
    }
    class_addmethod(c, as_method(&jbox_help), "help", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbox_reference), "reference", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbox_openquery), "openquery", atomtype_cant, 0);
    gensym("helpdisplayname");
    gensym("wusk");
    gensym("noautolockunselected");
    gensym("operateselected");
    gensym("mt_mousedown");
}

}  // extern "C"
