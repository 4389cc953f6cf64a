// The text editor object: making and freeing it, its attributes, the window it shows and the
// window locations remembered by title or file name.
#include <cstddef>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/atomformat.h"
#include "kiv/attr.h"
#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jcolor.h"
#include "kiv/jed_defaults.h"
#include "kiv/jfont.h"
#include "kiv/jfontpanel.h"
#include "kiv/registry.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "texteditor/jed_object.h"

using kiv::objects::as_method;

namespace kiv::controls::texteditor {
namespace {

constexpr t_fourcc kTextType = 0x54455854;  // 'TEXT'
kivclass* s_jed_class = nullptr;
t_dictionary* s_jed_locations = nullptr;
symbol* s_default_fontname = nullptr;
double s_default_fontsize = 12.0;

t_atom_long as_long(void* answer)
{
    return reinterpret_cast<t_atom_long>(answer);
}

bool fullscreen(t_jed* x)
{
    return x->window && object_attr_getlong(x->window, gensym("fullscreen")) != 0;
}

void* jed_new_method(symbol*, t_atom_long argc, atom* argv)
{
    object* owner = argc > 0 && atom_gettype(argv) == atomtype_object ? static_cast<object*>(atom_getobj(argv)) : nullptr;
    const long flags = argc > 1 ? static_cast<long>(atom_getlong(argv + 1)) : 0;
    return jed_new(owner, flags);
}

void jed_free(t_jed* x)
{
    if (x->visible && x->window) {
        object_method(x->window, gensym("invis"));
        x->visible = 0;
    }
    if (x->owner && x->frame) {
        const std::string text = whole_text(x).toStdString();
        const t_atom_long size = static_cast<t_atom_long>(text.size()) + 1;
        t_handle h = sysmem_newhandle(size);
        if (!h) {
            object_error(&x->ob, "jed_free: error allocating memory");
        } else {
            std::memcpy(*h, text.c_str(), static_cast<size_t>(size));
            object_method(x->owner, gensym("edclose"), h, reinterpret_cast<void*>(size), x);
            sysmem_freehandle(h);
        }
    }
    delete x->frame;
    x->frame = nullptr;
    x->textEditor = nullptr;
    if (x->window)
        object_free(x->window);
    x->window = nullptr;
    object_unregister(x);
    if (x->errors)
        object_free(x->errors);
}

t_kiv_err set_filename(t_jed* x, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av) {
        x->filename = atom_getsym(av);
        jed_restorewindowlocation(x);
    }
    return 0;
}

t_kiv_err set_title(t_jed* x, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av) {
        x->title = atom_getsym(av);
        jed_restorewindowlocation(x);
    }
    return 0;
}

void jed_vis(t_jed* x);
void jed_invis(t_jed* x);

t_kiv_err set_visible(t_jed* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    if (atom_getlong(av) != 0)
        jed_vis(x);
    else if (x->visible)
        jed_invis(x);
    return 0;
}

t_kiv_err get_syntax(t_jed* x, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    if (atom_alloc(ac, av, &allocated) != 0)
        return -1;
    atom_setsym(*av, jed_getsyntax(x));
    return 0;
}

t_kiv_err get_filepath(t_jed* x, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    if (atom_alloc(ac, av, &allocated) != 0)
        return -1;
    symbol* result = x->filename ? x->filename : gensym("");
    char full[MAX_PATH_CHARS] = {};
    if (x->path < 0 && x->filename && x->filename->name[0] &&
        path_toabsolutesystempath(x->path, x->filename->name, full) == 0)
        result = gensym(full);
    atom_setsym(*av, result);
    return 0;
}

// Four values answered to an attribute getter.
t_kiv_err answer_rect(const double* r, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    if (atom_alloc_array(4, ac, av, &allocated) != 0)
        return -1;
    atom_setdouble_array(4, *av, 4, r);
    return 0;
}

// The four values an attribute setter was given; false for another count.
bool given_rect(t_atom_long ac, atom* av, double* r)
{
    if (ac != 4 || !av)
        return false;
    atom_getdouble_array(4, av, 4, r);
    return true;
}

using OwnerRect = t_atom_long (*)(object*, t_jed*, double*);

t_kiv_err get_rect(t_jed* x, void*, t_atom_long* ac, atom** av)
{
    double r[4];
    jed_getrect(x, r);
    return answer_rect(r, ac, av);
}

t_kiv_err set_rect(t_jed* x, void*, t_atom_long ac, atom* av)
{
    double r[4];
    if (!given_rect(ac, av, r))
        return -1;
    jed_setrect(x, r);
    return 0;
}

t_kiv_err get_windowrect(t_jed* x, void*, t_atom_long* ac, atom** av)
{
    double r[4];
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "getwindowrect"));
    if (!fn || fn(x->owner, x, r) == 0)
        jed_getrect(x, r);
    return answer_rect(r, ac, av);
}

t_kiv_err set_windowrect(t_jed* x, void*, t_atom_long ac, atom* av)
{
    double r[4];
    if (!given_rect(ac, av, r))
        return -1;
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "setwindowrect"));
    if ((!fn || fn(x->owner, x, r) == 0) && x->window)
        object_attr_setdouble_array(x->window, gensym("rect"), 4, r);
    return 0;
}

// The setter of a read-only attribute.
t_kiv_err set_nothing(t_jed*, void*, t_atom_long, atom*)
{
    return 0;
}

void update_colors_deferred(t_jed* x, symbol*, short, atom*)
{
    if (x->textEditor)
        code_editor(x).update_colors();
}

t_kiv_err set_dummycolor(t_jed* x, void*, t_atom_long, atom*)
{
    defer_low(x, as_method(&update_colors_deferred), nullptr, 0, nullptr);
    return 0;
}

void jed_vis(t_jed* x)
{
    show_window(x);
}

void jed_invis(t_jed* x)
{
    if (!x->visible)
        return;
    if (x->window)
        object_method(x->window, gensym("invis"));
    x->visible = 0;
}

t_atom_long jed_filename(t_jed* x, const char* name, t_atom_long path)
{
    if (!x || !name)
        return -1;
    x->path = static_cast<short>(path);
    object_attr_setsym(x, gensym("filename"), gensym(name));
    object_attr_setsym(x, gensym("title"), gensym(name));
    return 0;
}

// The owner answers the file-type messages itself, called with the editor as its object.
template <typename... Args>
bool owner_answers(t_jed* x, const char* name, t_atom_long* result, Args... args)
{
    method fn = owner_fn(x, name);
    if (!fn)
        return false;
    *result = fn_cast<t_atom_long (*)(t_jed*, Args...)>(fn)(x, args...);
    return true;
}

t_atom_long jed_getfiletypelist(t_jed* x, void* list)
{
    t_atom_long r = -1;
    return owner_answers(x, "getfiletypelist", &r, list) ? r : -1;
}

t_atom_long jed_gettypelist(t_jed* x, t_atom_long* count, t_fourcc** types)
{
    t_atom_long r = 0;
    if (owner_answers(x, "gettypelist", &r, count, types))
        return r;
    if (!count || !types)
        return -1;
    *types = reinterpret_cast<t_fourcc*>(sysmem_newptr(sizeof(t_fourcc)));
    if (!*types)
        return -1;
    **types = kTextType;
    *count = 1;
    return 0;
}

t_atom_long jed_getdefext(t_jed* x, char* ext)
{
    t_atom_long r = 0;
    if (owner_answers(x, "getdefext", &r, ext))
        return r;
    if (ext)
        std::strcpy(ext, ".txt");
    return 0;
}

t_atom_long jed_getdeftype(t_jed* x, t_fourcc* type)
{
    t_atom_long r = 0;
    if (owner_answers(x, "getdeftype", &r, type))
        return r;
    if (type)
        *type = kTextType;
    return 0;
}

void jed_getwind(t_jed* x, object** out)
{
    if (out)
        *out = x->window;
}

void jed_getcomponent(t_jed* x, juce::Component** out)
{
    if (out)
        *out = x->frame;
}

void jed_normalize(t_jed* x)
{
    if (x->textEditor)
        x->textEditor->normalize();
}

t_atom_long jed_settext(t_jed* x, const char* text, symbol* encoding)
{
    return jed_settextwithlength(&x->ob, text, 0, encoding);
}

t_atom_long jed_settextwithlength_method(t_jed* x, const char* text, t_atom_long length, symbol* encoding)
{
    return jed_settextwithlength(&x->ob, text, static_cast<long>(length), encoding);
}

t_atom_long jed_gettext(t_jed* x, char*** out)
{
    if (!out || !x->textEditor)
        return -1;
    const std::string text = whole_text(x).toStdString();
    t_handle h = sysmem_newhandleclear(static_cast<t_atom_long>(text.size()) + 1);
    if (!h)
        return -1;
    std::memcpy(*h, text.c_str(), text.size());
    *out = h;
    return 0;
}

void jed_getpath(t_jed* x, short* out)
{
    if (out)
        *out = x->path;
}

void jed_inserttext(t_jed* x, const char* text, symbol* encoding)
{
    if (!text || !x->textEditor)
        return;
    if (!encoding || encoding == gensym("utf-8")) {
        code_editor(x).insertTextAtCaret(juce::String::fromUTF8(text));
        return;
    }
    char* out = nullptr;
    long n = 0;
    if (charset_convert(encoding, text, static_cast<long>(std::strlen(text)), gensym("utf-8"), &out, &n) == 0 && out) {
        code_editor(x).insertTextAtCaret(juce::String::fromUTF8(out));
        sysmem_freeptr(out);
    }
}

void jed_okclose(t_jed* x, char* prompt, short* result)
{
    if (!result)
        return;
    *result = x->scratch ? 3 : 0;
    if (auto fn = fn_cast<void (*)(object*, char*, short*)>(owner_fn(x, "okclose")))
        fn(x->owner, prompt, result);
}

void jed_close(t_jed* x)
{
    close_editor(x);
}

void jed_wclose(t_jed* x)
{
    if (x->window)
        object_method(x->window, gensym("close"));
}

void jed_fontinfochanged(t_jed* x)
{
    symbol* name = nullptr;
    double size = 0;
    long face = 0;
    fontpanel_clientwindow_getfontinfo(&x->ob, &name, &size, &face);
    if (name)
        x->fontname = name;
    if (size > 0)
        x->fontsize = size;
    x->fontface = static_cast<char>(face);
    jed_setfont(x);
}

void jed_errorstatuschanged(t_jed* x)
{
    if (x->frame && x->frame->getLineComponent())
        x->frame->getLineComponent()->repaint();
}

void jed_geterrorstatus(t_jed* x, const char** out)
{
    if (x->owner && object_getmethod(x->owner, gensym("geterrorstatus")))
        object_method(x->owner, gensym("geterrorstatus"), out);
}

t_kiv_err jed_scroll(t_jed* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac < 2 || !av || !x->textEditor)
        return 0;
    const t_atom_long a = atom_getlong(av), b = atom_getlong(av + 1);
    code_editor(x).setHighlightedRegion(juce::Range<int>(static_cast<int>(a), static_cast<int>(std::max(a, b - a))));
    return 0;
}

void jed_nothing(t_jed*) {}

void jed_finddoneclicked(t_jed* x)
{
    if (!x->frame || !x->frame->getFindBar())
        return;
    x->frame->getFindBar()->setVisible(false);
    x->frame->getFindBar()->activateFind(false);
    x->frame->resized();
}

t_kiv_err jed_clearerrors(t_jed* x, symbol*, t_atom_long, atom*, atom*)
{
    if (x->textEditor)
        x->textEditor->view().clear_annotations();
    linklist_clear(x->errors);
    return 0;
}

t_kiv_err jed_seterror(t_jed* x, symbol*, t_atom_long ac, atom* av, atom*)
{
    t_dictionary* d = error_dictionary_copy(ac, av);
    if (!d)
        return 0;
    if (x->textEditor)
        annotation_component_add_annotation_to_editor(&x->textEditor->view(), d);
    linklist_append(x->errors, d);
    return 0;
}

void* result_of(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

void* jed_filename_method(t_jed* x, const char* name, t_atom_long path)
{
    return result_of(jed_filename(x, name, path));
}
void* jed_getfiletypelist_method(t_jed* x, void* list)
{
    return result_of(jed_getfiletypelist(x, list));
}
void* jed_gettypelist_method(t_jed* x, t_atom_long* count, t_fourcc** types)
{
    return result_of(jed_gettypelist(x, count, types));
}
void* jed_getdefext_method(t_jed* x, char* ext)
{
    return result_of(jed_getdefext(x, ext));
}
void* jed_getdeftype_method(t_jed* x, t_fourcc* type)
{
    return result_of(jed_getdeftype(x, type));
}
void* jed_settext_method(t_jed* x, const char* text, symbol* encoding)
{
    return result_of(jed_settext(x, text, encoding));
}
void* jed_settextwithlength_m(t_jed* x, const char* text, t_atom_long length, symbol* encoding)
{
    return result_of(jed_settextwithlength_method(x, text, length, encoding));
}
void* jed_gettext_method(t_jed* x, char*** out)
{
    return result_of(jed_gettext(x, out));
}
void* jed_saveto_method(t_jed* x, const char* name, t_atom_long path)
{
    return result_of(jed_saveto(x, name, path));
}

void add_attr(kivclass* c, const char* name, const char* type, long count, long offset, method get = nullptr,
              method set = nullptr)
{
    class_addattr(c, count ? attr_offset_array_new(name, gensym(type), count, 0, get, set, 0, offset)
                           : attr_offset_new(name, gensym(type), 0, get, set, offset));
}

void add_attributes(kivclass* c)
{
    add_attr(c, "dirty", "char", 0, offsetof(t_jed, dirty));
    add_attr(c, "visible", "char", 0, offsetof(t_jed, visible), nullptr, as_method(&set_visible));
    add_attr(c, "listwindow", "char", 0, offsetof(t_jed, visible));
    add_attr(c, "filename", "symbol", 0, offsetof(t_jed, filename), nullptr, as_method(&set_filename));
    add_attr(c, "syntax", "symbol", 0, offsetof(t_jed, syntax), as_method(&get_syntax));
    add_attr(c, "title", "symbol", 0, offsetof(t_jed, title), nullptr, as_method(&set_title));
    add_attr(c, "wind", "object", 0, offsetof(t_jed, window), nullptr, as_method(&set_nothing));
    add_attr(c, "scratch", "char", 0, offsetof(t_jed, scratch));
    add_attr(c, "filepath", "symbol", 0, offsetof(t_jed, filename), as_method(&get_filepath), as_method(&set_nothing));
    add_attr(c, "rect", "float64", 4, offsetof(t_jed, rect), as_method(&get_rect), as_method(&set_rect));
    add_attr(c, "windowrect", "float64", 4, offsetof(t_jed, rect), as_method(&get_windowrect),
             as_method(&set_windowrect));
    add_attr(c, "dummycolor", "float64", 4, offsetof(t_jed, dummycolor), nullptr, as_method(&set_dummycolor));
    class_attr_addattr_parse(c, "dummycolor", "paint", gensym("long"), 0, "1");
}

void add_methods(kivclass* c)
{
    struct Entry {
        method m;
        const char* name;
        long type;
    };
    const Entry methods[] = {
        {as_method(&jed_filename_method), "filename", atomtype_cant},
        {as_method(&jed_getfiletypelist_method), "getfiletypelist", atomtype_cant},
        {as_method(&jed_gettypelist_method), "gettypelist", atomtype_cant},
        {as_method(&jed_getdefext_method), "getdefext", atomtype_cant},
        {as_method(&jed_getdeftype_method), "getdeftype", atomtype_cant},
        {as_method(&jed_getwind), "getwind", atomtype_cant},
        {as_method(&jed_getcomponent), "getcomponent", atomtype_cant},
        {as_method(&jed_vis), "vis", atomtype_cant},
        {as_method(&jed_invis), "invis", atomtype_cant},
        {as_method(&jed_normalize), "normalize", atomtype_cant},
        {as_method(&jed_settext_method), "settext", atomtype_cant},
        {as_method(&jed_settextwithlength_m), "settextwithlength", atomtype_cant},
        {as_method(&jed_gettext_method), "gettext", atomtype_cant},
        {as_method(&jed_getpath), "getpath", atomtype_cant},
        {as_method(&jed_inserttext), "inserttext", atomtype_cant},
        {as_method(&jed_okclose), "okclose", atomtype_cant},
        {as_method(&jed_close), "close", atomtype_cant},
        {as_method(&jed_wclose), "wclose", atomtype_cant},
        {as_method(&jed_saveto_method), "saveto", atomtype_cant},
        {as_method(&jed_fontinfochanged), "fontinfochanged", atomtype_cant},
        {as_method(&jed_errorstatuschanged), "errorstatuschanged", atomtype_cant},
        {as_method(&jed_geterrorstatus), "geterrorstatus", atomtype_cant},
        {as_method(&jed_openwindow), "openwindow", atomtype_cant},
        {as_method(&jed_scroll), "scroll", atomtype_gimmeback},
        {as_method(&jed_findnext), "findnextclicked", atomtype_cant},
        {as_method(&jed_findnext), "findreturnkeypressed", atomtype_cant},
        {as_method(&jed_findprev), "findprevclicked", atomtype_cant},
        {as_method(&jed_nothing), "findselectallclicked", atomtype_cant},
        {as_method(&jed_nothing), "findtextchanged", atomtype_cant},
        {as_method(&jed_nothing), "findresults1clicked", atomtype_cant},
        {as_method(&jed_nothing), "findresults2clicked", atomtype_cant},
        {as_method(&jed_finddoneclicked), "finddoneclicked", atomtype_cant},
        {as_method(&jed_selectline), "selectline", atomtype_cant},
        {as_method(&jed_clearerrors), "clearerrors", atomtype_gimmeback},
        {as_method(&jed_seterror), "seterror", atomtype_gimmeback},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, m.type, 0);
}

}  // namespace

kivclass* jed_class()
{
    return s_jed_class;
}

t_jed* as_jed(object* x)
{
    return x && s_jed_class && object_class(x) == s_jed_class ? reinterpret_cast<t_jed*>(x) : nullptr;
}

JedCodeEditorComponent& code_editor(t_jed* x)
{
    return x->textEditor->view().editor();
}

juce::String whole_text(t_jed* x)
{
    return x->textEditor ? x->textEditor->document().getAllContent() : juce::String();
}

method owner_fn(t_jed* x, const char* name)
{
    return x->owner ? zgetfn(x->owner, gensym(name)) : nullptr;
}

void jed_setfont(t_jed* x)
{
    if (!x->textEditor)
        return;
    int style = juce::Font::plain;
    if (x->fontface == 1 || x->fontface == 3)
        style |= juce::Font::bold;
    if (x->fontface == 2 || x->fontface == 3)
        style |= juce::Font::italic;
    const float height = static_cast<float>(x->fontsize * jgraphics_getfontscale());
    const juce::Font font(juce::String::fromUTF8(x->fontname ? x->fontname->name : ""), height, style);
    code_editor(x).setFont(font.withPointHeight(height));
    s_default_fontname = x->fontname;
    s_default_fontsize = x->fontsize;
}

void show_window(t_jed* x)
{
    if (x->title && x->title->name[0])
        jed_restorewindowlocation(x);
    if (x->window)
        object_method(x->window, gensym("vis"));
    x->visible = static_cast<char>(255);
    if (x->textEditor && code_editor(x).isShowing())
        code_editor(x).grabKeyboardFocus();
}

void jed_getrect(t_jed* x, double* r)
{
    const bool slab = x->owner && object_classname(x->owner) == gensym("zyt.gl.slab");
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "getrect"));
    if (!slab && fn && fn(x->owner, x, r) != 0)
        return;
    if (x->window && as_long(object_method(x->window, gensym("getrect"), r)) != 0)
        return;
    std::memcpy(r, x->rect, sizeof x->rect);
}

void jed_setrect(t_jed* x, const double* r)
{
    auto fn = fn_cast<t_atom_long (*)(object*, t_jed*, const double*)>(owner_fn(x, "setrect"));
    if ((fn && fn(x->owner, x, r) != 0) || !x->window) {
        std::memcpy(x->rect, r, sizeof x->rect);
        return;
    }
    object_method(x->window, gensym("setrect"), const_cast<double*>(r));
}

void jed_savewindowlocation(t_jed* x, symbol* key)
{
    if (!key || !key->name[0] || fullscreen(x) || !s_jed_locations)
        return;
    double r[4];
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "getwindowrect"));
    if (!fn || fn(x->owner, x, r) == 0)
        jed_getrect(x, r);
    atom av[4];
    atom_setdouble_array(4, av, 4, r);
    dictionary_appendatoms(s_jed_locations, key, 4, av);
}

void jed_restorewindowlocation(t_jed* x)
{
    if (!x->window || fullscreen(x) || !s_jed_locations)
        return;
    symbol* key = x->title && x->title->name[0] ? x->title : x->filename;
    if (!key || !key->name[0])
        return;
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(s_jed_locations, key, &ac, &av) != 0 || ac != 4)
        return;
    double r[4];
    atom_getdouble_array(4, av, 4, r);
    auto fn = fn_cast<OwnerRect>(owner_fn(x, "setwindowrect"));
    if (!fn || fn(x->owner, x, r) == 0)
        object_attr_setdouble_array(x->window, gensym("rect"), 4, r);
}

void close_editor(t_jed* x)
{
    jed_savewindowlocation(x, x->title);
    object_free(x);
}

}  // namespace kiv::controls::texteditor

using namespace kiv::controls::texteditor;

void jed_initclass(void)
{
    if (s_jed_class)
        return;
    s_default_fontname = kiv::controls::jed_default_fontname();
    s_default_fontsize = kiv::controls::jed_default_fontsize();
    kivclass* c = class_new("jed", as_method(&jed_new_method), as_method(&jed_free), sizeof(t_jed), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_jed, obex));
    add_methods(c);
    add_commands(c);
    add_attributes(c);
    fontpanel_clientwindow_initclass(c);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_jed_class = c;
}

object* jed_new(object* owner, long flags)
{
    if (!s_jed_class)
        return nullptr;
    auto* x = static_cast<t_jed*>(object_alloc(s_jed_class));
    if (!x)
        return nullptr;
    if (!s_jed_locations)
        s_jed_locations = dictionary_new();
    object_register(gensym("nobox"), symbol_unique(), x);
    object_attr_setlong(x, gensym("fontpanel_isfixedwidth"), 1);
    x->owner = owner;
    x->filename = gensym("");
    x->title = gensym("");
    x->errors = linklist_new();
    x->syntax = jed_getsyntax(x);
    x->frame = new kiv::controls::JedFrameComponent(&x->ob);
    x->frame->makeEditorComponents();
    x->frame->setSize(640, 480);
    x->frame->resized();
    x->textEditor = x->frame->getTextEditor();
    x->path = 0;
    x->dirty = x->visible = x->scratch = 0;
    x->rect[0] = x->rect[1] = 0;
    x->rect[2] = 640;
    x->rect[3] = 480;
    x->fontname = s_default_fontname;
    x->fontsize = s_default_fontsize;
    x->fontface = 0;
    fontpanel_clientwindow_setfontinfo(&x->ob, x->fontname, 0, x->fontsize);
    atom a;
    atom_setobj(&a, x);
    x->window = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
    jcolor_linkcolor(x, gensym("jed_background"), gensym("dummycolor"));
    jed_setfont(x);
    if (!(flags & 1))
        show_window(x);
    return &x->ob;
}
