// The text editor object: making and freeing it, its attributes and its font.
#include <cstddef>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/atomformat.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jcolor.h"
#include "kiv/jed_defaults.h"
#include "kiv/jfont.h"
#include "kiv/jfontpanel.h"
#include "kiv/objectnew.h"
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

// Builds text editor objects, takes them apart and publishes their attributes. jed_new creates the
// frame with its editor components, then the window, and finally sets the font and shows the
// result. jed_free hands the text to the owner while the frame still exists, and only then deletes
// the frame and window. The default font is shared state that jed_setfont updates, so a new editor
// starts with the font last set. jed_initclass must have succeeded before jed_new can return an
// object.
kivclass* s_jed_class = nullptr;
symbol* s_default_fontname = nullptr;
double s_default_fontsize = 12.0;

void* jed_new_method(symbol*, t_atom_long argc, atom* argv)
{
    // Both arguments are optional: a first atom that is not an object means no owner, and missing
    // flags count as 0, which shows the window.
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
    // The owner receives the final text, so this must come before the frame is deleted.
    if (x->owner && x->frame) {
        const std::string text = whole_text(x).toStdString();
        // Counts the closing zero byte too: "abc" is passed with size 4.
        const t_atom_long size = static_cast<t_atom_long>(text.size()) + 1;
        t_handle h = sysmem_newhandle(size);
        if (!h) {
            object_error(&x->ob, "jed_free: error allocating memory");
        } else {
            std::memcpy(*h, text.c_str(), static_cast<size_t>(size));
            object_method(x->owner, gensym("edclose"), h, reinterpret_cast<void*>(size), x);
            // The handle is freed as soon as the owner returns, so the owner must copy what it
            // wants to keep.
            sysmem_freehandle(h);
        }
    }
    delete x->frame;
    x->frame = nullptr;
    // This pointer came from the frame just deleted. Clearing it makes whole_text and jed_setfont
    // take their empty paths.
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

t_kiv_err set_visible(t_jed* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    // The visible field is not written here; that is left to the two window functions. A call
    // without arguments changes nothing.
    if (atom_getlong(av) != 0)
        show_window(x);
    else
        hide_window(x);
    return 0;
}

t_kiv_err get_syntax(t_jed* x, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    if (atom_alloc(ac, av, &allocated) != 0)
        return -1;
    // Asks jed_getsyntax at each read and does not use the stored field.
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
    // A full path is built only for a negative path id and a filename that isn't empty. Otherwise,
    // or if the conversion fails, the plain filename is returned; a new editor has path 0 and
    // gives an empty symbol.
    if (x->path < 0 && x->filename && x->filename->name[0] &&
        path_toabsolutesystempath(x->path, x->filename->name, full) == 0)
        result = gensym(full);
    atom_setsym(*av, result);
    return 0;
}

// The setter of a read-only attribute.
t_kiv_err set_nothing(t_jed*, void*, t_atom_long, atom*)
{
    return 0;
}

void update_colors_deferred(t_jed* x, symbol*, short, atom*)
{
    // Runs later from the queue, so the text editor is checked at that time and not when the
    // colour changed.
    if (x->textEditor)
        code_editor(x).update_colors();
}

t_kiv_err set_dummycolor(t_jed* x, void*, t_atom_long, atom*)
{
    // The colour values are ignored. jed_new links the attribute to "jed_background", so the
    // setter serves as a signal that the colour changed, and the repainting work waits in the
    // low-priority queue.
    defer_low(x, as_method(&update_colors_deferred), nullptr, 0, nullptr);
    return 0;
}

void add_attr(kivclass* c, const char* name, const char* type, long count, long offset, method get = nullptr,
              method set = nullptr)
{
    // A count of 0 makes a single value, any other count an array, such as the four doubles of
    // "dummycolor".
    class_addattr(c, count ? attr_offset_array_new(name, gensym(type), count, 0, get, set, 0, offset)
                           : attr_offset_new(name, gensym(type), 0, get, set, offset));
}

void add_attributes(kivclass* c)
{
    add_attr(c, "dirty", "char", 0, offsetof(t_jed, dirty));
    add_attr(c, "visible", "char", 0, offsetof(t_jed, visible), nullptr, as_method(&set_visible));
    // Shares its field with "visible" but has no setter, so writing it neither shows nor hides the
    // window.
    add_attr(c, "listwindow", "char", 0, offsetof(t_jed, visible));
    add_attr(c, "filename", "symbol", 0, offsetof(t_jed, filename), nullptr, as_method(&set_filename));
    add_attr(c, "syntax", "symbol", 0, offsetof(t_jed, syntax), as_method(&get_syntax));
    add_attr(c, "title", "symbol", 0, offsetof(t_jed, title), nullptr, as_method(&set_title));
    add_attr(c, "wind", "object", 0, offsetof(t_jed, window), nullptr, as_method(&set_nothing));
    add_attr(c, "scratch", "char", 0, offsetof(t_jed, scratch));
    // The offset is only a placeholder for this attribute, since the getter computes the value and
    // the setter drops what it is given.
    add_attr(c, "filepath", "symbol", 0, offsetof(t_jed, filename), as_method(&get_filepath), as_method(&set_nothing));
    add_rect_attributes(c);
    add_attr(c, "dummycolor", "float64", 4, offsetof(t_jed, dummycolor), nullptr, as_method(&set_dummycolor));
    class_attr_addattr_parse(c, "dummycolor", "paint", gensym("long"), 0, "1");
}

}  // namespace

kivclass* jed_class()
{
    return s_jed_class;
}

t_jed* as_jed(object* x)
{
    // Use this before treating an unknown object as an editor: it gives null for a null pointer,
    // for another class and before the class is registered.
    return x && s_jed_class && object_class(x) == s_jed_class ? reinterpret_cast<t_jed*>(x) : nullptr;
}

JedCodeEditorComponent& code_editor(t_jed* x)
{
    // Does not test textEditor, so callers must do so first.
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
    // Face 1 is bold, 2 italic and 3 both, which is why 3 appears in both tests; other values stay
    // plain.
    if (x->fontface == 1 || x->fontface == 3)
        style |= juce::Font::bold;
    if (x->fontface == 2 || x->fontface == 3)
        style |= juce::Font::italic;
    // A size of 12 with a font scale of 1.5 gives 18. The scale applies to the display only; the
    // unscaled size is what is kept as the default below.
    const float height = static_cast<float>(x->fontsize * jgraphics_getfontscale());
    const juce::Font font(juce::String::fromUTF8(x->fontname ? x->fontname->name : ""), height, style);
    code_editor(x).setFont(font.withPointHeight(height));
    s_default_fontname = x->fontname;
    s_default_fontsize = x->fontsize;
}

}  // namespace kiv::controls::texteditor

using namespace kiv::controls::texteditor;

void jed_initclass(void)
{
    // A kernel started again in the same process has lost the class.
    if (s_jed_class && class_findbyname(gensym("nobox"), gensym("jed")) == s_jed_class)
        return;
    // Registering again also drops the font remembered from earlier editors.
    s_default_fontname = kiv::controls::jed_default_fontname();
    s_default_fontsize = kiv::controls::jed_default_fontsize();
    kivclass* c = class_new("jed", as_method(&jed_new_method), as_method(&jed_free), sizeof(t_jed), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_jed, obex));
    add_messages(c);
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
    // Valid only after makeEditorComponents, and owned by the frame, so it is never deleted on its
    // own.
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
    // Needs textEditor and the font fields set above; without the text editor it would return with
    // nothing done.
    jed_setfont(x);
    // Bit 0 keeps the window hidden: flags 1 and 3 hide it, 0 and 2 show it.
    if (!(flags & 1))
        show_window(x);
    return &x->ob;
}
