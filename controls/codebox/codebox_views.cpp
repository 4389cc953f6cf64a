// The code box in its patcher views: one component per view, what acts on every view (code,
// errors, highlights) and what acts on the first one (edit commands, font, colours).
#include <algorithm>
#include <cmath>
#include <limits>

#include "classes/method_call.h"
#include "codebox/codebox.h"
#include "codebox/codebox_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/codebox.h"
#include "kiv/jaccess.h"
#include "kiv/jed_annotations.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/string.h"
#include "kiv/symbol.h"

namespace kiv::controls::codebox {
namespace {

using kiv::objects::as_method;

// Colour ids of the toolkit's code editor.
constexpr int kDefaultTextColour = 0x1004503;
// The gutter follows the box's background colour, which codebox_update_textcolor sets.
constexpr int kGutterColour = 0x1004504;
// The clipboard's data-type mask for plain text.
constexpr t_atom_long kClipboardText = 1;

// Linear search by view pointer. Entries stay in the order the views were opened, and
// codebox_freepatcherview relies on that when it takes begin() as the first view. Use the iterator
// before the table is changed.
ViewTable::iterator find_view(t_codebox* x, object* view)
{
    return std::find_if(x->views->begin(), x->views->end(), [view](const auto& e) { return e.first == view; });
}

// Gives a newly opened view the errors kept so far; a missing list counts as no errors.
void add_errors(t_codebox* x, CodeBoxComponent* c)
{
    const t_atom_long n = x->errors ? linklist_getsize(x->errors) : 0;
    for (t_atom_long i = 0; i < n; ++i)
        annotation_component_add_annotation_to_editor(&c->annotated_view(),
                                                      static_cast<t_dictionary*>(linklist_getindex(x->errors, i)));
}

// Each action gets a plain function of its own, so it can be registered as a method of the class.
// Without a first component the command does nothing.
template <void (*Act)(JedCodeEditorComponent&)>
void edit_command(t_codebox* x)
{
    if (CodeBoxComponent* c = first_component(x))
        Act(c->editor());
}

void cut(JedCodeEditorComponent& e) { e.cutToClipboard(); }
void copy(JedCodeEditorComponent& e) { e.copyToClipboard(); }
void paste(JedCodeEditorComponent& e) { e.pasteFromClipboard(); }
void select_all(JedCodeEditorComponent& e) { e.selectAll(); }
// With a selection this deletes the selection; with none it would delete the character after the
// caret. codebox_menuitem_enable therefore answers 0 for "bclear" while nothing is selected.
void clear(JedCodeEditorComponent& e) { e.deleteForwards(false); }
void undo(JedCodeEditorComponent& e) { e.undo(); }
void redo(JedCodeEditorComponent& e) { e.redo(); }

// A character index of the document from a line and column counted from 0.
int index_of(JedCodeEditorComponent& e, t_atom_long line, t_atom_long column)
{
    // A t_atom_long can be wider than int, so it is clamped before the cast: -2 becomes 0 and a
    // huge value the largest int. Position then limits a column past the line's end to that end,
    // and a line past the last one to the end of the text.
    const auto narrow = [](t_atom_long v) {
        return static_cast<int>(std::clamp<t_atom_long>(v, 0, std::numeric_limits<int>::max()));
    };
    return juce::CodeDocument::Position(e.getDocument(), narrow(line), narrow(column)).getPosition();
}

}  // namespace

CodeBoxComponent* component_of(t_codebox* x, object* view)
{
    const auto found = find_view(x, view);
    return found == x->views->end() ? nullptr : found->second;
}

void add_edit_commands(kivclass* c)
{
    // codebox_menuitem_enable compares against these same names; a command renamed or added here
    // needs the same change there, or its menu item stays disabled.
    const struct {
        method m;
        const char* name;
    } commands[] = {
        {as_method(&edit_command<&cut>), "bcut"},         {as_method(&edit_command<&copy>), "bcopy"},
        {as_method(&edit_command<&paste>), "bpaste"},     {as_method(&edit_command<&select_all>), "selectall"},
        {as_method(&edit_command<&clear>), "bclear"},     {as_method(&edit_command<&undo>), "bundo"},
        {as_method(&edit_command<&redo>), "bredo"},
    };
    for (const auto& command : commands)
        class_addmethod(c, command.m, command.name, atomtype_cant, 0);
}

void codebox_newpatcherview(t_codebox* x, object* view)
{
    if (!view)
        return;
    // Attaching makes the view's attribute changes arrive in codebox_notify;
    // codebox_freepatcherview detaches again.
    object_attach_byptr(x, view);
    auto* c = new CodeBoxComponent(&x->b.b_ob, x->drawicon != 0);
    c->set_view(view);
    // A view that is already listed keeps its place in the table and gets the new component, so a
    // view is never listed twice and the first view stays first.
    if (const auto found = find_view(x, view); found != x->views->end()) {
        delete found->second;
        found->second = c;
    } else {
        x->views->emplace_back(view, c);
    }
    c->setVisible(true);
    c->set_margin(x->margin);
    c->set_inside_sidebar(x->insidebar != 0);
    c->resized();
    c->editor().setReadOnly(x->insidebar != 0 || patcherview_get_locked(view) != 0);
    object_method(view, gensym("setcontainedcomponent"), x, c);
    codebox_update_font(x);
    if (x->code)
        c->editor().loadContent(juce::String::fromUTF8(x->code));
    add_errors(x, c);
}

// The closing view's text is kept when it is the first view, so its edits are not lost; else
// the first view's text is taken as usual.
void codebox_freepatcherview(t_codebox* x, object* view)
{
    const auto found = find_view(x, view);
    if (found == x->views->end())
        return;
    CodeBoxComponent* c = found->second;
    // Decided before the erase, which makes found invalid. The text has to be stored while the
    // component that holds the document still exists.
    const bool was_first = found == x->views->begin();
    if (was_first)
        set_code_field(x, c->text_editor().document().getAllContent().toRawUTF8());
    // The entry goes before the component is deleted, so a lookup made during the deletion cannot
    // find a dying component.
    x->views->erase(found);
    delete c;
    object_detach_byptr(x, view);
    if (!was_first)
        codebox_updatecode(x);
}

void codebox_view_locked(t_codebox* x, object* view)
{
    // In drawer mode the text stays editable even when the patcher is locked. A view without a
    // component of this box is ignored.
    if (CodeBoxComponent* c = component_of(x, view))
        c->editor().setReadOnly(patcherview_get_locked(view) != 0 && !x->drawermode);
}

t_kiv_err codebox_notify(t_codebox* x, symbol* s, symbol* msg, void* sender, void* data)
{
    // Symbols with the same text are the same pointer, so names are compared by address. Whatever
    // is handled here, the message still goes on to jbox_notify.
    static symbol* const s_modified = gensym("attr_modified");
    if (msg == s_modified && data) {
        auto* name = static_cast<symbol*>(object_method(data, gensym("getname")));
        auto* view = static_cast<object*>(sender);
        if (name == gensym("locked")) {
            codebox_view_locked(x, view);
        } else if (name == gensym("rect")) {
            // In drawer mode the box fills its view, in the view's own coordinates: a view at 40,
            // 60 of size 300 by 200 gives the box 0, 0, 300, 200.
            if (x->drawermode && component_of(x, view)) {
                t_rect r{};
                patcherview_get_rect(view, &r);
                t_rect fill{0, 0, r.width, r.height};
                jbox_set_rect_for_view(&x->b.b_ob, view, &fill);
            }
        } else if (name == gensym("textcolor")) {
            codebox_update_textcolor(x);
        } else if (name == gensym("fontname") || name == gensym("fontsize") || name == gensym("fontface")) {
            codebox_update_font(x);
        }
    }
    return jbox_notify(&x->b, s, msg, sender, data);
}

void codebox_update_textcolor(t_codebox* x)
{
    CodeBoxComponent* c = first_component(x);
    if (!c)
        return;
    // The box's own two colours are set after update_colors, so they win over whatever that call
    // sets.
    c->editor().update_colors();
    c->editor().setColour(kDefaultTextColour, box_colour(&x->b.b_ob, "textcolor"));
    c->editor().setColour(kGutterColour, box_colour(&x->b.b_ob, "bgcolor"));
    c->repaint();
}

void codebox_update_font(t_codebox* x)
{
    CodeBoxComponent* c = first_component(x);
    if (!c)
        return;
    object* box = &x->b.b_ob;
    const auto size = static_cast<float>(jbox_get_fontsize(box));
    int style = juce::Font::plain;
    if (jbox_get_font_weight(box))
        style |= juce::Font::bold;
    if (jbox_get_font_slant(box))
        style |= juce::Font::italic;
    symbol* name = jbox_get_fontname(box);
    const juce::Font font(juce::String::fromUTF8(name ? name->name : ""), size, style);
    // The constructor takes size as the full line height; withPointHeight replaces that, so the
    // box's font size counts in points.
    c->editor().setFont(font.withPointHeight(size));
}

void codebox_setcode(t_codebox* x, object* string)
{
    // A null string object, or one without text, empties the code. The views are then loaded from
    // the stored field, so they all show what the box holds.
    const char* text = string ? string_getptr(reinterpret_cast<t_string*>(string)) : nullptr;
    set_code_field(x, text ? text : "");
    for (auto& [view, c] : *x->views)
        c->editor().loadContent(juce::String::fromUTF8(x->code ? x->code : ""));
}

// Answers 1 to enable the item and 0 to disable it; a name not handled here, a null item or a box
// without a first component gives 0.
t_atom_long codebox_menuitem_enable(t_codebox* x, symbol* item)
{
    CodeBoxComponent* c = first_component(x);
    if (!c || !item)
        return 0;
    JedCodeEditorComponent& e = c->editor();
    juce::CodeDocument& doc = e.getDocument();
    const std::string name = item->name;
    if (name == "bundo")
        return doc.getUndoManager().canUndo() ? 1 : 0;
    if (name == "bredo")
        return doc.getUndoManager().canRedo() ? 1 : 0;
    if (name == "bpaste")
        return reinterpret_cast<t_atom_long>(jclipboard_datatypes()) == kClipboardText ? 1 : 0;
    if (name == "bcopy" || name == "bcut" || name == "bclear")
        return e.getHighlightedRegion().isEmpty() ? 0 : 1;
    if (name == "selectall")
        return doc.getNumCharacters() > 0 ? 1 : 0;
    return 0;
}

t_kiv_err codebox_clearerrors(t_codebox* x, symbol*, t_atom_long, atom*, atom*)
{
    // The annotations go first, then the list of dictionaries they were made from.
    for (auto& [view, c] : *x->views)
        c->annotated_view().clear_annotations();
    if (x->errors)
        linklist_clear(x->errors);
    return 0;
}

t_kiv_err codebox_seterror(t_codebox* x, symbol*, t_atom_long ac, atom* av, atom*)
{
    // One copy serves all the open views and also goes into the list, from which add_errors feeds
    // views opened later. Arguments that yield no dictionary change nothing.
    t_dictionary* d = error_dictionary_copy(ac, av);
    if (!d)
        return 0;
    for (auto& [view, c] : *x->views)
        annotation_component_add_annotation_to_editor(&c->annotated_view(), d);
    linklist_append(x->errors, d);
    return 0;
}

t_kiv_err codebox_highlight_range(t_codebox* x, symbol*, t_atom_long ac, atom* av, atom*)
{
    CodeBoxComponent* c = first_component(x);
    // The four values are start line, start column, end line and end column, counted from 0. An
    // end before the start is raised to it: indices 20 and 12 give the empty range 20 to 20.
    if (ac != 4 || !av || !c)
        return 0;
    JedCodeEditorComponent& e = c->editor();
    const int start = index_of(e, atom_getlong(av), atom_getlong(av + 1));
    const int end = std::max(start, index_of(e, atom_getlong(av + 2), atom_getlong(av + 3)));
    e.setHighlightedRegion(juce::Range<int>(start, end));
    return 0;
}

void codebox_clear_highlights(t_codebox* x)
{
    // An empty range at the start of the text leaves nothing selected.
    for (auto& [view, c] : *x->views)
        c->editor().setHighlightedRegion(juce::Range<int>(0, 0));
}

void codebox_repaint(t_codebox* x)
{
    for (auto& [view, c] : *x->views)
        c->repaint();
}

}  // namespace kiv::controls::codebox
