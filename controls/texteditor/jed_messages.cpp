// The text editor object's private messages: file names and types, its text, closing, the
// font panel, the status line's error, the selection, the find bar and error annotations.
#include <algorithm>
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/fileformat.h"
#include "kiv/charset.h"
#include "kiv/juce_text.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jfontpanel.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "texteditor/jed_object.h"

using kiv::objects::as_method;

namespace kiv::controls::texteditor {
namespace {


// Answers the messages sent to the editor and binds them to its class in one table. Questions
// about file types go to the owner's function of the same name first, with built-in plain-text
// answers for most of them. Functions with an integer result are registered through small wrappers
// that return it as a pointer. Error dictionaries are kept in a list as well as shown in the view,
// so that they can be drawn again when the text editor is rebuilt. Many functions check for the
// text editor, frame or window first and do nothing without it.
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
    // The cast is unchecked, so the argument types given by the caller must match the owner's
    // function. When there is none, the result keeps the value the caller preset.
    method fn = owner_fn(x, name);
    if (!fn)
        return false;
    *result = fn_cast<t_atom_long (*)(t_jed*, Args...)>(fn)(x, args...);
    return true;
}

// There is no built-in list to fall back on, so -1 also means that the owner has no such function.
t_atom_long jed_getfiletypelist(t_jed* x, void* list)
{
    t_atom_long r = -1;
    return owner_answers(x, "getfiletypelist", &r, list) ? r : -1;
}

// The fallback is an array of one type, allocated here and handed over to the caller; nothing in
// this function frees it. The two pointers are checked after the owner has been asked, so the
// owner sees them even when null.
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

// The fallback writes five bytes with the terminator, so the caller's buffer must hold at least
// that many.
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

// The window is lent, not given: the editor still owns it, and the value is null when there is no
// window.
void jed_getwind(t_jed* x, object** out)
{
    if (out)
        *out = x->window;
}

// The frame likewise remains the editor's property, and the pointer is good only as long as the
// editor lives.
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

// This message carries no length, so 0 is passed on in its place.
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
    // One extra zeroed byte terminates the text, as the copy leaves the terminator out: "abc" gets
    // 4 bytes, of which 3 are copied. The handle's size therefore counts one more than the text.
    // It passes to the caller, and a failure leaves the caller's pointer unchanged.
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
    // A missing encoding is taken as utf-8, which needs no conversion.
    if (!encoding || encoding == gensym("utf-8")) {
        code_editor(x).insertTextAtCaret(kiv::utf8_string(text));
        return;
    }
    char* out = nullptr;
    long n = 0;
    // The length is measured up to the first zero byte. If the conversion fails, nothing is
    // inserted and no error is reported to the caller.
    if (charset_convert(encoding, text, static_cast<long>(std::strlen(text)), gensym("utf-8"), &out, &n) == 0 && out) {
        code_editor(x).insertTextAtCaret(kiv::utf8_string(out));
        sysmem_freeptr(out);
    }
}

void jed_okclose(t_jed* x, char* prompt, short* result)
{
    if (!result)
        return;
    *result = x->scratch ? 3 : 0;
    // The default is already stored, so whatever the owner writes wins. Unlike the file-type
    // questions, this call passes the owner itself as the first argument.
    if (auto fn = fn_cast<void (*)(object*, char*, short*)>(owner_fn(x, "okclose")))
        fn(x->owner, prompt, result);
}

// This frees the editor, so the sender must not use it afterwards.
void jed_close(t_jed* x)
{
    close_editor(x);
}

// Sends the request to the window instead of freeing the editor directly; with no window nothing
// happens.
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
    // Name and size start out empty, and values left that way keep the current font. The face has
    // no such unset value, so 0 replaces the old face. The fields must be stored before the font
    // is applied.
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

// With no owner, or an owner without the method, the output is left as it was, so the caller has
// to preset it.
void jed_geterrorstatus(t_jed* x, const char** out)
{
    if (x->owner && object_getmethod(x->owner, gensym("geterrorstatus")))
        object_method(x->owner, gensym("geterrorstatus"), out);
}

t_kiv_err jed_scroll(t_jed* x, symbol*, t_atom_long ac, atom* av)
{
    // Two numbers are needed. A shorter message, or one that comes while there is no text editor,
    // leaves the selection as it is and still returns 0.
    if (ac < 2 || !av || !x->textEditor)
        return 0;
    const t_atom_long a = atom_getlong(av), b = atom_getlong(av + 1);
    code_editor(x).setHighlightedRegion(juce::Range<int>(static_cast<int>(a), static_cast<int>(std::max(a, b - a))));
    return 0;
}

// Stands in for find bar messages that need no action here, so that sending them still finds a
// method.
void jed_nothing(t_jed*) {}

// Reverses what the find command does: the bar is hidden and deactivated first, and the frame then
// lays itself out without it.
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
    // The view was given these same dictionaries, so its annotations go before the list is
    // emptied.
    if (x->textEditor)
        x->textEditor->view().clear_annotations();
    linklist_clear(x->errors);
    return 0;
}

t_kiv_err jed_seterror(t_jed* x, symbol*, t_atom_long ac, atom* av, atom*)
{
    // Works on a copy, which the list owns from the append on; it must not be freed here.
    // Arguments that yield no dictionary are ignored.
    t_dictionary* d = error_dictionary_copy(ac, av);
    if (!d)
        return 0;
    if (x->textEditor)
        annotation_component_add_annotation_to_editor(&x->textEditor->view(), d);
    // Appended even when there is no text editor, so a later rebuild can still show the error.
    linklist_append(x->errors, d);
    return 0;
}

// Carries an integer in the pointer-sized return value of a message; the sender casts it back, so
// no memory is involved.
void* result_of(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

// This wrapper and those that follow only change the return type; the work and the checks are in
// the functions they call.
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

}  // namespace

void add_messages(kivclass* c)
{
    struct Entry {
        method m;
        const char* name;
        long type;
    };
    // The type has to fit the function's parameters: the "gimmeback" entries take a symbol, a
    // count and atoms, the others plain C arguments. Return in the find bar shares its function
    // with the next button, so both search forwards.
    const Entry methods[] = {
        {as_method(&jed_filename_method), "filename", atomtype_cant},
        {as_method(&jed_getfiletypelist_method), "getfiletypelist", atomtype_cant},
        {as_method(&jed_gettypelist_method), "gettypelist", atomtype_cant},
        {as_method(&jed_getdefext_method), "getdefext", atomtype_cant},
        {as_method(&jed_getdeftype_method), "getdeftype", atomtype_cant},
        {as_method(&jed_getwind), "getwind", atomtype_cant},
        {as_method(&jed_getcomponent), "getcomponent", atomtype_cant},
        {as_method(&show_window), "vis", atomtype_cant},
        {as_method(&hide_window), "invis", atomtype_cant},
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

}  // namespace kiv::controls::texteditor
