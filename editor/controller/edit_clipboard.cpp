// Copy, cut, paste, duplicate and pasting patcher files. The clipboard object ("clipboard" in
// "nobox") is reached by its messages only; pastes end in the post-processing of new boxes, so
// one paste is one undoable command.
#include <cstring>

#include "controller/edits_internal.h"
#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/filetypelist.h"
#include "kiv/jaccess.h"
#include "kiv/jcordbags.h"
#include "kiv/jconvert.h"
#include "kiv/jlegacytext.h"
#include "kiv/jmarks.h"
#include "kiv/jnewobject.h"
#include "kiv/jstyle.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/patcher.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

// A plain paste alone asks for INSERT_KEEPVISIBLE, and a paste at a given point alone asks for
// INSERT_ATOFFSET; a duplicate uses neither.
constexpr t_atom_long kPasteFlags = INSERT_BRINGTOFRONT | INSERT_SCROLL | INSERT_SELECT | INSERT_KEEPVISIBLE;
constexpr t_atom_long kPasteAtFlags = INSERT_BRINGTOFRONT | INSERT_SCROLL | INSERT_ATOFFSET | INSERT_SELECT;
constexpr t_atom_long kDuplicateFlags = INSERT_BRINGTOFRONT | INSERT_SCROLL | INSERT_SELECT;
// Distance between successive pastes on both axes. After a copy the first paste is offset by 15,
// 15 and the second by 30, 30; after a cut they are offset by 0, 0 and 15, 15.
constexpr double kPasteStep = 15;

object* new_clipboard()
{
    return static_cast<object*>(object_new(gensym("nobox"), gensym("clipboard")));
}

// object_method hands its answer back as a pointer, so it passes through an integer type before
// being narrowed to an error code.
t_kiv_err answer(void* r)
{
    return static_cast<t_kiv_err>(reinterpret_cast<t_atom_long>(r));
}

// The offset the patcher adds to every box it makes, unless the caller placed the paste.
void set_placement(t_jpatchercontroller* x, double px, double py)
{
    // With offsetdisabled set, both the offset before a paste and the reset to 0, 0 after it are
    // skipped, which leaves the caller's point in force throughout.
    if (!x->offsetdisabled)
        jpatcher_setoffset(x->patcher, px, py);
}

t_fourcc fourcc(const char* text)
{
    t_fourcc t = 0;
    fileformat_cstrtofiletype(text, &t);
    return t;
}

// Pastes at a point with the paste offset kept aside; the body does the paste and answers its
// result (KIV_ERR_INVALID_PTR: the controller is gone).
template <typename Body>
void at_point(t_jpatchercontroller* x, double px, double py, Body body)
{
    const t_atom_long saved = x->offsetdisabled;
    jpatcher_setoffset(x->patcher, px, py);
    // Stops set_placement, called inside the body, from replacing the point just set with
    // pasteoffset.
    x->offsetdisabled = 1;
    // The controller no longer exists here, so neither the saved flag nor the patcher's offset may
    // be restored.
    if (body() == KIV_ERR_INVALID_PTR)
        return;
    x->offsetdisabled = saved;
    jpatcher_setoffset(x->patcher, 0, 0);
}

// 0, or KIV_ERR_INVALID_PTR when the paste freed the patcher and the controller.
t_kiv_err paste_file(t_jpatchercontroller* x, const char* filename)
{
    // The name is copied into a local buffer for the file lookup. strncpy writes no terminator
    // when the source fills the buffer, hence the explicit zero in the last byte; longer names are
    // cut.
    char name[MAX_FILENAME_CHARS];
    std::strncpy(name, filename, sizeof name - 1);
    name[sizeof name - 1] = 0;
    t_fourcc types[TYPELIST_SIZE];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_SNIPPETS, &count);
    short path = 0;
    t_fourcc type = 0;
    // A file that isn't found ends quietly with 0. The caller learns only of KIV_ERR_INVALID_PTR,
    // since that is the one result after which it must not touch the controller.
    if (locatefile_extended(name, &path, &type, types, count) != 0)
        return 0;
    // These two types are read as a dictionary; the other types the lookup accepts go through a
    // binbuf below.
    if (type == fourcc("mSnp") || type == fourcc("JSON")) {
        t_dictionary* d = nullptr;
        if (dictionary_read(name, path, &d) != 0 || !d)
            return 0;
        object* patcher = nullptr;
        t_kiv_err err = 0;
        // The content sits under the "patcher" key of the file's dictionary. It is used while d is
        // alive, so d is freed only after the paste.
        if (dictionary_getdictionary(d, gensym("patcher"), &patcher) == 0 && patcher)
            err = jpatchercontroller_pastefromdictionary(x, reinterpret_cast<t_dictionary*>(patcher), kPasteAtFlags);
        object_free(d);
        return err == KIV_ERR_INVALID_PTR ? err : 0;
    }
    binbuf* b = binbuf_new();
    if (!b)
        return 0;
    t_kiv_err err = 0;
    // The last argument is 1 for the "kivb" type and 0 for the rest.
    if (binbuf_read(b, name, path, type == fourcc("kivb") ? 1 : 0) == 0)
        err = jpatchercontroller_pastefrombinbuf(x, b, 1, kPasteAtFlags);
    freeobject(b);
    return err == KIV_ERR_INVALID_PTR ? err : 0;
}

}  // namespace

// Builds a dictionary of the boxes, adds version, style and class namespace data, then hands it to
// the clipboard. The selector decides between the compressed and the plain message, which is how
// jpatchercontroller_copyboxes passes on its choice.
t_kiv_err copy_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv)
{
    // Restarts the paste cascade, so the first paste after a copy lands one step away from the
    // originals.
    x->pasteoffset = t_pt{kPasteStep, kPasteStep};
    t_dictionary* d = nullptr;
    if (const t_kiv_err err = jpatchercontroller_copytodictionary(x, argc, argv, &d); err != 0)
        return err;
    if (!d)
        return 0;
    jpatcher_appendappversiontodictionary(d);
    jpatcher_relevant_boxstyles_appendtodictionary(x->patcher, argc, argv, d);
    jpatcher_appendclassnamespacetodictionary(x->patcher, d);
    if (object* clip = new_clipboard()) {
        if (s == gensym("copycompressed"))
            object_method(clip, gensym("fromdictionary_compress"), d, reinterpret_cast<void*>(1));
        else
            object_method(clip, gensym("fromdictionary"), d, reinterpret_cast<void*>(0));
        object_free(clip);
    }
    object_free(d);
    return 0;
}

t_kiv_err cut_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    begin_command(x, "cut");
    // The boxes are copied while they still exist and removed only if copying answered 0; a failed
    // copy leaves them in the patcher.
    if (copy_method(x, gensym("copy"), argc, argv) == 0) {
        // Overrides the step copy_method has just set, so that the next paste puts the boxes back
        // where they were cut.
        x->pasteoffset = t_pt{0, 0};
        jpatchercontroller_removeobjects(x, argc, argv);
    }
    return jpatchercontroller_endtransaction(x);
}

// Tries the clipboard's dictionary form first and falls back to the binbuf form. The answer stays
// -1 when there is no clipboard object or it holds neither form. Otherwise it is the clipboard's
// own conversion result, while the paste's result is tested only for a freed controller.
t_kiv_err paste_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    const t_atom_long flags = argc > 0 && argv ? atom_getlong(argv) : 0;
    begin_command(x, "paste");
    t_kiv_err result = -1;
    if (object* clip = new_clipboard()) {
        if (object_method(clip, gensym("hasdatatype"), reinterpret_cast<void*>(4))) {
            t_dictionary* d = nullptr;
            result = answer(object_method(clip, gensym("todictionary"), &d));
            const t_kiv_err pasted = result == 0 && d ? jpatchercontroller_pastefromdictionary(x, d, flags) : 0;
            if (d)
                object_free(d);
            // Only local objects may be released now. The transaction can't be ended and
            // pasteoffset can't be advanced, because both need x.
            if (pasted == KIV_ERR_INVALID_PTR) {
                object_free(clip);
                return pasted;
            }
        } else if (object_method(clip, gensym("hasdatatype"), reinterpret_cast<void*>(2))) {
            if (binbuf* b = binbuf_new()) {
                short format = 0;
                result = answer(object_method(clip, gensym("tobinbuf"), b, &format));
                const t_kiv_err pasted = result == 0 ? jpatchercontroller_pastefrombinbuf(x, b, format, flags) : 0;
                freeobject(b);
                if (pasted == KIV_ERR_INVALID_PTR) {
                    object_free(clip);
                    return pasted;
                }
            }
        }
        // Moves the next paste one step further. This also happens for a paste at a point,
        // although that paste ignores pasteoffset.
        x->pasteoffset.x += kPasteStep;
        x->pasteoffset.y += kPasteStep;
        object_free(clip);
    }
    jpatchercontroller_endtransaction(x);
    return result;
}

// Copies through a private dictionary and not the clipboard, so the clipboard's content and the
// pasteoffset cascade stay as they were.
t_kiv_err duplicate_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    begin_command(x, "dup");
    t_dictionary* d = nullptr;
    t_kiv_err result = jpatchercontroller_copytodictionary(x, argc, argv, &d);
    if (result == 0 && d) {
        const t_atom_long saved = x->offsetdisabled;
        // Keeps jpatchercontroller_pastefromdictionary from applying pasteoffset. If the caller
        // had already disabled the offset, its own placement is kept; otherwise the copies go 15,
        // 15 from the originals.
        x->offsetdisabled = 1;
        if (!saved)
            jpatcher_setoffset(x->patcher, kPasteStep, kPasteStep);
        t_atom_long flags = kDuplicateFlags;
        // Automatic connection needs exactly one box, the preference switched on and Shift held,
        // all at the moment of the command.
        if (argc == 1 && preference("patchingmechanics") && shift_held())
            flags |= INSERT_AUTOCONNECT;
        jpatcher_appendappversiontodictionary(d);
        result = jpatchercontroller_pastefromdictionary(x, d, flags);
        if (result == KIV_ERR_INVALID_PTR) {
            object_free(d);
            return result;
        }
        jpatcher_setoffset(x->patcher, 0, 0);
        x->offsetdisabled = saved;
    }
    // The copy can hand out a dictionary together with an error, so d is freed whatever the result
    // is.
    if (d)
        object_free(d);
    jpatchercontroller_endtransaction(x);
    return result;
}

// Answers the previous value so that a caller can put it back when its own placement is finished.
t_atom_long disableoffset_method(t_jpatchercontroller* x, t_atom_long flag)
{
    const t_atom_long old = x->offsetdisabled;
    x->offsetdisabled = flag;
    return old;
}

t_kiv_err pastedictobjat_method(t_jpatchercontroller* x, t_dictionary* d, double px, double py)
{
    at_point(x, px, py, [&] { return jpatchercontroller_pastefromdictionary(x, d, kPasteAtFlags); });
    return 0;
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

// Clears *out before checking the arguments, so early failures leave it null. On the normal path
// the new dictionary belongs to the caller, even if the error from appending the cords is not 0.
t_kiv_err jpatchercontroller_copytodictionary(t_jpatchercontroller* x, t_atom_long count, atom* boxes,
                                              t_dictionary** out)
{
    if (out)
        *out = nullptr;
    if (!x || !out || count <= 0 || !boxes)
        return -1;
    t_dictionary* d = dictionary_new();
    if (!d)
        return -1;
    jpatcher_appendboxestodictionary(x->patcher, d, count, boxes);
    append_copied_groups(x, d, count, boxes);
    t_atom_long lc = 0;
    atom* lv = nullptr;
    // The array of cords is allocated for this call and freed below once the cords are in the
    // dictionary.
    jpatcher_getfullyconnectedlines(x->patcher, count, boxes, &lc, &lv);
    const t_kiv_err err = jpatcher_appendlinestodictionary(x->patcher, d, lc, lv);
    if (lv)
        sysmem_freeptr(lv);
    *out = d;
    return err;
}

// Pastes between a begin and an end of logging, because the steps that select, place and group the
// boxes work on the logged new objects. Errors other than KIV_ERR_INVALID_PTR from the paste
// itself don't stop these steps, and the answer is then 0.
t_kiv_err jpatchercontroller_pastefromdictionary(t_jpatchercontroller* x, t_dictionary* d, t_atom_long flags)
{
    if (!x || !d)
        return -1;
    jpatchercontroller_begintransaction(x, "pastefromdictionary");
    set_placement(x, x->pasteoffset.x, x->pasteoffset.y);
    // The selection is noted before anything is made, since the insertion flags can select the new
    // boxes and replace it.
    if (flags & INSERT_AUTOCONNECT)
        save_selection(x);
    t_dictionary* content = d;
    object* group = nullptr;
    // A "group" entry wraps the actual content one level deeper. It is pasted in place of d, and
    // its presence later turns the new boxes into a group.
    if (dictionary_getdictionary(d, gensym("group"), &group) == 0 && group)
        content = reinterpret_cast<t_dictionary*>(group);
    else
        group = nullptr;
    jpatcher_beginlognewobjects(x->patcher);
    begin_logging_groups(x);
    // A box's creation freed the patcher, and this controller with it.
    if (const t_kiv_err err = jpatcher_pastefromdictionary(x->patcher, content); err == KIV_ERR_INVALID_PTR)
        return err;
    jpatchercontroller_processnewobjects(x, x->view, flags);
    record_logged_groups(x);
    if (group) {
        t_atom_long n = 0;
        atom* made = nullptr;
        // The list of new boxes has to be fetched before jpatcher_endlognewobjects closes the log.
        if (jpatcher_getnewobjects(x->patcher, &n, &made) == 0 && n > 0)
            send_to_self(x, "boxgroup_create", std::vector<atom>(made, made + n));
        if (made)
            sysmem_freeptr(made);
    }
    jpatcher_endlognewobjects(x->patcher);
    release_selection(x);
    set_placement(x, 0, 0);
    jpatchercontroller_endtransaction(x);
    return 0;
}

// Follows the dictionary paste without the group and autoconnect steps. It answers the patcher's
// error, but still ends logging and the transaction for errors other than KIV_ERR_INVALID_PTR.
t_kiv_err jpatchercontroller_pastefrombinbuf(t_jpatchercontroller* x, binbuf* b, t_atom_long format, t_atom_long flags)
{
    if (!x || !b)
        return -1;
    jpatchercontroller_begintransaction(x, "pastefrombinbuf");
    set_placement(x, x->pasteoffset.x, x->pasteoffset.y);
    jpatcher_beginlognewobjects(x->patcher);
    const t_kiv_err err = jpatcher_pastefrombinbuf(x->patcher, b, format);
    if (err == KIV_ERR_INVALID_PTR)
        return err;  // a box's creation freed the patcher, and this controller with it
    jpatchercontroller_processnewobjects(x, x->view, flags);
    jpatcher_endlognewobjects(x->patcher);
    jpatchercontroller_endtransaction(x);
    set_placement(x, 0, 0);
    return err;
}

t_kiv_err jpatchercontroller_copyboxes(t_jpatchercontroller* x, t_atom_long count, atom* boxes, t_atom_long compressed)
{
    if (!x)
        return -1;
    return copy_method(x, gensym(compressed ? "copycompressed" : "copy"), count, boxes);
}

t_kiv_err jpatchercontroller_cutboxes(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? cut_method(x, gensym("cut"), count, boxes) : -1;
}

t_kiv_err jpatchercontroller_paste(t_jpatchercontroller* x)
{
    if (!x)
        return -1;
    atom flags;
    atom_setlong(&flags, kPasteFlags);
    return paste_method(x, gensym("paste"), 1, &flags);
}

t_kiv_err jpatchercontroller_pasteat(t_jpatchercontroller* x, double px, double py)
{
    if (!x)
        return -1;
    t_kiv_err result = -1;
    // The lambda both stores the result for the caller and returns it, so that at_point can tell
    // whether x still exists.
    at_point(x, px, py, [&] {
        atom flags;
        atom_setlong(&flags, kPasteAtFlags);
        result = paste_method(x, gensym("paste"), 1, &flags);
        return result;
    });
    return result;
}

t_kiv_err jpatchercontroller_duplicateboxes(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? duplicate_method(x, gensym("duplicate"), count, boxes) : -1;
}

// Missing arguments and ordinary failures answer 0; only a freed controller is reported.
t_kiv_err jpatchercontroller_pastefileat(t_jpatchercontroller* x, const char* filename, double px, double py)
{
    if (!x || !filename)
        return 0;
    t_kiv_err result = 0;
    at_point(x, px, py, [&] { return result = paste_file(x, filename); });
    return result == KIV_ERR_INVALID_PTR ? result : 0;
}

t_kiv_err jpatchercontroller_pastefileintoobject(void*, object* box, const char* filename)
{
    object* o = box ? jbox_get_object(box) : nullptr;
    if (!o || !filename)
        return 0;
    t_atom_long at = 0;
    // object_subpatcher advances the position in at on each call until it answers null. The file
    // is pasted at 0, 0 into each subpatcher that has a controller.
    while (object* sub = static_cast<object*>(object_subpatcher(o, &at, nullptr)))
        if (auto* c = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(sub)))
            if (jpatchercontroller_pastefileat(c, filename, 0, 0) == KIV_ERR_INVALID_PTR)
                return KIV_ERR_INVALID_PTR;  // the object may still name the freed subpatcher
    return 0;
}

}
