// The console data's row list: merging drained rows, the counts per class, object, patcher and
// device, the text form, deleting and clearing. Main thread only.
#include <algorithm>

#include "console/kivwindow_internal.h"
#include "console/referents.h"
#include "kiv/attr.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

// Bits of a row's flags, which can be combined. kivwindow_addrows tests kComplete first, so a row
// that carries it is finished at once and its other bits are ignored.
enum : char { kComplete = 1, kContinue = 2, kShow = 4, kContinueSameSource = 8 };

// A nonzero result from the lookup counts as a failure. A patcher that is null or marked as no
// good is reported as null too, so hash needs just one test.
object* patcher_of(object* x)
{
    static symbol* const s_patcher = gensym("#P");
    void* patcher = nullptr;
    if (object_obex_lookup(x, s_patcher, &patcher) != 0 || !patcher || object_isnogood(patcher))
        return nullptr;
    return static_cast<object*>(patcher);
}

// An entry is erased when its count reaches zero, so a key stays in a table only while a counted
// row refers to it. A count of 2 becomes 1 and stays; a count of 1 becomes 0 and the key goes. An
// unknown key is ignored.
template <typename Key>
void count_down(std::map<Key, t_atom_long>& table, Key key)
{
    const auto found = table.find(key);
    if (found == table.end())
        return;
    if (--found->second <= 0)
        table.erase(found);
}

// A row without a referent or a class name stays in the list but is left out of the tables. unhash
// makes the same test, and the two must stay in step or the counts drift.
void hash(t_kivwindow* w, Postrow* row)
{
    object* referent = referent_of(row);
    if (!referent || !row->classname)
        return;
    KivwindowState& s = *w->s;
    ++s.classes[row->classname];
    static symbol* const s_name = gensym("name");
    static symbol* const s_empty = gensym("");
    if (object* patcher = patcher_of(referent)) {
        symbol* name = object_attr_getsym(patcher, s_name);
        // The patcher table records presence, not a count: the value is set to 1 and unhash does
        // not lower it. The entry is made only when the attach succeeds, so after a failure the
        // next row from that patcher tries again.
        if (name && name != s_empty && !s.patchers.count(patcher)) {
            if (object_attach_byptr_register(w, patcher, gensym("nobox")) == 0)
                s.patchers[patcher] = 1;
        }
    }
    ++s.objects[referent];
    if (row->device)
        ++s.devices[row->device];
}

void unhash(t_kivwindow* w, Postrow* row)
{
    object* referent = referent_of(row);
    if (!referent || !row->classname)
        return;
    KivwindowState& s = *w->s;
    count_down(s.classes, row->classname);
    count_down(s.objects, referent);
    if (row->device)
        count_down(s.devices, row->device);
}

// The list owns the row from here on. Rows stand in the order in which they were added, so an open
// row takes its place when it is first shown, not when it arrived.
void add(t_kivwindow* w, Postrow* row)
{
    w->s->rows.push_back(row);
    hash(w, row);
}

void release_open_row(KivwindowState& s)
{
    // An open row that was shown is in the list, which owns it.
    if (s.openrow && !s.openrow->shown)
        postrow_free(s.openrow);
    s.openrow = nullptr;
}

}  // namespace

KivwindowState::~KivwindowState()
{
    // An open row that was shown is also in rows, so freeing it here as well would free it twice.
    if (openrow && !openrow->shown)
        postrow_free(openrow);
    for (Postrow* row : rows)
        postrow_free(row);
}

// Takes over the rows it is given: each one is listed, kept as the open row, or freed after its
// text has been merged. The caller must not use the pointers afterwards. Null entries are skipped.
bool kivwindow_addrows(t_kivwindow* w, Postrow* const* rows, size_t count)
{
    KivwindowState& s = *w->s;
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        Postrow* row = rows[i];
        if (!row)
            continue;
        Postrow* open = s.openrow;
        object* r = referent_of(row);
        object* o = open ? referent_of(open) : nullptr;
        // Two kinds of row end the open row: a complete one, and a same-source continuation whose
        // referent differs from the open row's.
        if ((row->flags & kComplete) || ((row->flags & kContinueSameSource) && open && o != r)) {
            // The referents match, also when both are null, so the row is the last piece of the
            // open one. The open row is listed now if it was still hidden, and then closed.
            if (open && o == r) {
                postrow_appendtext(open, row);
                postrow_free(row);
                if (!open->shown) {
                    open->shown = 1;
                    add(w, open);
                    changed = true;
                }
                s.openrow = nullptr;
            } else {
                // The row belongs to something else and is listed by itself. An open row that was
                // not shown yet is freed without entering the list.
                add(w, row);
                changed = true;
                release_open_row(s);
            }
            continue;
        }
        // The flags are copied because the row may be freed below, before kShow is tested.
        const char flags = row->flags;
        bool kept = false;
        if (flags & (kContinue | kContinueSameSource)) {
            // A plain kContinue row is appended whatever its source. With no open row, a piece
            // "ab" becomes the open row; a following "cd" is appended to it, giving "abcd", and
            // its own row is freed.
            if (open) {
                postrow_appendtext(open, row);
                postrow_free(row);
                changed = true;
                kept = true;  // freed: its text lives on in the open row
            } else {
                s.openrow = row;
                kept = true;
            }
        }
        // Showing lists the open row without closing it, so later pieces still extend the row that
        // is already in the list.
        if ((flags & kShow) && s.openrow && !s.openrow->shown) {
            s.openrow->shown = 1;
            add(w, s.openrow);
            changed = true;
        }
        // A row with neither continue bit has no text to keep here; one with just kShow serves to
        // bring out the open row.
        if (!kept)
            postrow_free(row);
    }
    return changed;
}

// Gives one line per row. Name "foo" with text "bad" becomes "foo: bad" and a newline; without a
// name the prefix is left out. The last row ends in a newline too, and no rows give an empty
// string.
std::string kivwindow_gettext(const std::vector<Postrow*>& rows)
{
    std::string text;
    text.reserve(2048);
    for (const Postrow* row : rows) {
        if (row->name && row->name->name && *row->name->name) {
            text += row->name->name;
            text += ": ";
        }
        text += row->text;
        text += '\n';
    }
    return text;
}

// The vector must not be the one kivwindow_rows returns, since erasing from the list would upset
// the loop over it.
void kivwindow_delete(t_kivwindow* w, const std::vector<Postrow*>& doomed)
{
    static symbol* const s_clear = gensym("clear");
    KivwindowState& s = *w->s;
    for (Postrow* row : doomed) {
        // The pointer is looked up before it is dereferenced, so one that is repeated or no longer
        // listed is skipped.
        const auto found = std::find(s.rows.begin(), s.rows.end(), row);
        if (found == s.rows.end())
            continue;
        s.rows.erase(found);
        // unhash reads the row's class name, referent and device, so it has to come before the row
        // is freed.
        unhash(w, row);
        // Without this the next continuation would be appended to a freed row.
        if (s.openrow == row)
            s.openrow = nullptr;
        postrow_free(row);
    }
    kivwindow_notify_zeroes(w, s_clear);
}

void kivwindow_clear(t_kivwindow* w)
{
    static symbol* const s_updated = gensym("kivwindow_updated");
    static symbol* const s_clear = gensym("clear");
    KivwindowState& s = *w->s;
    // The open row goes first: release_open_row reads its shown mark, and a shown row is freed by
    // the loop below.
    release_open_row(s);
    for (Postrow* row : s.rows)
        postrow_free(row);
    s.rows.clear();
    s.errors.store(0);
    s.warnings.store(0);
    s.lastrows = s.lasterrors = s.lastwarnings = 0;
    object_notify(w, s_updated, nullptr);
    kivwindow_notify_zeroes(w, s_clear);
}

void kivwindow_forget(t_kivwindow* w, object* sender)
{
    // Erasing an absent key does nothing, so the sender need not be a patcher.
    w->s->patchers.erase(sender);
    referent_remove(sender);
}

const std::vector<Postrow*>& kivwindow_rows(t_kivwindow* w)
{
    // This is the live list, not a copy. Adding, deleting or clearing rows changes it under the
    // caller and can invalidate iterators.
    return w->s->rows;
}

t_atom_long kivwindow_classcount(t_kivwindow* w, symbol* classname)
{
    // A lookup with find does not insert. The index operator would leave a zero entry, which
    // kivwindow_classes would then list.
    const auto found = w->s->classes.find(classname);
    return found == w->s->classes.end() ? 0 : found->second;
}

t_atom_long kivwindow_objectcount(t_kivwindow* w, object* referent)
{
    const auto found = w->s->objects.find(referent);
    return found == w->s->objects.end() ? 0 : found->second;
}

t_atom_long kivwindow_devicecount(t_kivwindow* w, object* device)
{
    const auto found = w->s->devices.find(device);
    return found == w->s->devices.end() ? 0 : found->second;
}

bool kivwindow_haspatcher(t_kivwindow* w, object* patcher)
{
    return w->s->patchers.count(patcher) != 0;
}

// The names come in the map's key order, which is by symbol pointer and not alphabetical.
std::vector<symbol*> kivwindow_classes(t_kivwindow* w)
{
    std::vector<symbol*> out;
    for (const auto& [name, count] : w->s->classes)
        out.push_back(name);
    return out;
}

std::vector<object*> kivwindow_patchers(t_kivwindow* w)
{
    std::vector<object*> out;
    for (const auto& [patcher, count] : w->s->patchers)
        out.push_back(patcher);
    return out;
}

std::vector<object*> kivwindow_objects(t_kivwindow* w)
{
    std::vector<object*> out;
    for (const auto& [referent, count] : w->s->objects)
        out.push_back(referent);
    return out;
}

int64_t kivwindow_errorcount(t_kivwindow* w)
{
    return w->s->errors.load();
}

int64_t kivwindow_warningcount(t_kivwindow* w)
{
    return w->s->warnings.load();
}

int64_t kivwindow_droppedcount(t_kivwindow* w)
{
    return w->s->dropped.load();
}

}  // namespace kiv::app
