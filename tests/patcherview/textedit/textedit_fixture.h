// Boxes with a real text field in a view's editor: a box class registered under the names the
// editor treats specially ("newobj", "message") and a plain one ("ttext"), journaling every
// message the text editing sends it, and a controller stand-in journaling text entries.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

#include "../component/component_fixture.h"
#include "boxview/box_component.h"
#include "kiv/jtextfield.h"
#include "textedit/textfield_component.h"

namespace kiv::test {

using kiv::patcherview::BoxComponent;
using kiv::patcherview::TextfieldComponent;
using kiv::patcherview::TextfieldTextEditor;

// The static sits in an inline function, so every source file that includes this header shares one
// journal. It outlasts a test, which is why SetUp clears it and textBox clears it again once its
// box is ready.
inline std::vector<std::string>& text_log()
{
    static std::vector<std::string> log;
    return log;
}

inline void note(const std::string& line)
{
    text_log().push_back(line);
}

// The t_jbox has to stay the first member: ttext pointers are cast to object* and box pointers
// back to ttext*, which needs both to have the same address.
struct ttext {
    t_jbox b;
    t_atom_long keyfilterAnswer;  // 0 swallows keys
    t_atom_long keyAnswer;        // what "key" answers
};

inline void ttext_free(ttext* x)
{
    jbox_free(&x->b);
}

inline void* ttext_new(symbol* s, t_atom_long argc, atom* argv)
{
    // The class is looked up under the name the box is created by, so one constructor serves
    // "ttext", "newobj" and "message" alike.
    auto x = static_cast<ttext*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->b.b_textfield = textfield_create(reinterpret_cast<object*>(x), nullptr);
    // Starts nonzero so that keys get through unless a test sets it to 0.
    x->keyfilterAnswer = 1;
    jbox_ready(&x->b);
    return x;
}

// Runs inside the box's "keyfilter" when set.
inline std::function<void(ttext*)>& keyfilter_hook()
{
    // An empty function means no hook. Boxes share this one hook, and its ttext* argument tells it
    // which box is asking.
    static std::function<void(ttext*)> h;
    return h;
}

inline t_atom_long ttext_keyfilter(ttext* x, object*, t_atom_long*, t_atom_long*, t_atom_long* c)
{
    note("keyfilter " + std::string(1, static_cast<char>(*c)));
    // Read before the hook runs, because the hook gets the box and may change the answer or free
    // the box; x is not touched after the hook returns.
    const t_atom_long answer = x->keyfilterAnswer;
    if (keyfilter_hook())
        keyfilter_hook()(x);
    return answer;
}
inline void ttext_settext(ttext* x, const char* text)
{
    textfield_settext(x->b.b_textfield, text);
}
inline void ttext_entertext(ttext*) { note("entertext"); }
inline void ttext_enter(ttext*) { note("enter"); }
inline t_atom_long ttext_key(ttext* x, object*, t_atom_long keycode, t_atom_long, t_atom_long)
{
    note("key " + std::to_string(keycode));
    return x->keyAnswer;
}
inline void ttext_keyup(ttext*, object*, t_atom_long keycode, t_atom_long, t_atom_long)
{
    note("keyup " + std::to_string(keycode));
}
inline void ttext_focusgained(ttext*, object*) { note("focusgained"); }
inline void ttext_focuslost(ttext*, object*) { note("focuslost"); }
inline void ttext_mousedownonchar(ttext*, t_atom_long index, t_atom_long c, const char* word)
{
    // Index, character and word are joined by spaces: index 1, 'e' and "hello" give
    // "mousedownonchar 1 e hello".
    note("mousedownonchar " + std::to_string(index) + " " + std::string(1, static_cast<char>(c)) + " " + word);
}
inline object* ttext_autocompletion(ttext* x)
{
    return reinterpret_cast<object*>(x);
}

inline void register_ttext(const char* name)
{
    using kiv::objects::as_method;
    // SetUp calls this before each test while registered classes outlast a test, so a name already
    // present in the "box" namespace is left alone instead of being registered twice.
    if (class_findbyname(sym("box"), sym(name)))
        return;
    kivclass* c = class_new(name, as_method(&ttext_new), as_method(&ttext_free), sizeof(ttext), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, JBOX_DRAWFIRSTIN | JBOX_COLOR);
    class_addmethod(c, as_method(&ttext_keyfilter), "keyfilter", atomtype_cant, 0);
    class_addmethod(c, as_method(&ttext_settext), "settext", atomtype_cant, 0);
    class_addmethod(c, as_method(&ttext_entertext), "entertext", atomtype_cant, 0);
    class_addmethod(c, as_method(&ttext_enter), "enter", atomtype_cant, 0);
    class_addmethod(c, as_method(&ttext_key), "key", atomtype_cant, 0);
    class_addmethod(c, as_method(&ttext_keyup), "keyup", atomtype_cant, 0);
    class_addmethod(c, as_method(&ttext_focusgained), "focusgained", atomtype_cant, 0);
    class_addmethod(c, as_method(&ttext_focuslost), "focuslost", atomtype_cant, 0);
    class_addmethod(c, as_method(&ttext_mousedownonchar), "mousedownonchar", atomtype_cant, 0);
    class_addmethod(c, as_method(&ttext_autocompletion), "autocompletion", atomtype_cant, 0);
    class_register(sym("box"), c);
}

// ---- the controller stand-in ----

struct tctl {
    object ob;
};

inline void tctl_beginentertext(tctl*, atom*) { note("controller beginentertext"); }
inline void tctl_setpatcherview(tctl*, object* view) { note(view ? "controller view" : "controller no view"); }
inline t_kiv_err tctl_entertext(tctl*, symbol*, t_atom_long argc, atom* argv)
{
    // Journals the second atom, or -1 when fewer than two arrive: two atoms with 1 in second place
    // give "controller entertext 1".
    note("controller entertext " + std::to_string(argc > 1 ? atom_getlong(argv + 1) : -1));
    return 0;
}

inline object* make_controller()
{
    using kiv::objects::as_method;
    kivclass* c = class_findbyname(sym("nobox"), sym("tctl"));
    if (!c) {
        c = class_new("tctl", nullptr, nullptr, sizeof(tctl), nullptr, 0);
        class_addmethod(c, as_method(&tctl_beginentertext), "beginentertext", atomtype_cant, 0);
        class_addmethod(c, as_method(&tctl_setpatcherview), "setpatcherview", atomtype_cant, 0);
        class_addmethod(c, as_method(&tctl_entertext), "entertext", atomtype_gimme, 0);
        class_register(sym("nobox"), c);
    }
    return static_cast<object*>(object_alloc(c));
}

// ---- preferences ----

inline t_atom_long& pref_patchingmechanics()
{
    // Returning a reference lets a test assign the preference; the lambda in SetUp captures
    // nothing and reads the current value at each query.
    static t_atom_long v = 0;
    return v;
}
inline t_atom_long& pref_autofixwidth()
{
    static t_atom_long v = 0;
    return v;
}

class TextEditTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        // The text field class comes before the box classes, whose constructor calls
        // textfield_create.
        textfield_initclass();
        for (const char* n : {"ttext", "newobj", "message"})
            register_ttext(n);
        text_log().clear();
        pref_patchingmechanics() = pref_autofixwidth() = 0;
        kiv::patcherview::neighbours().preference_long = [](const char* name) -> t_atom_long {
            const std::string n = name;
            return n == "patchingmechanics" ? pref_patchingmechanics() : n == "autofixwidth" ? pref_autofixwidth() : 0;
        };
        ASSERT_EQ(set(view, "locked", {num(0)}), 0);
    }
    void TearDown() override
    {
        // These hooks and the record of keys held down outlast the fixture object, so they are
        // reset here; otherwise one test's settings would leak into the next.
        kiv::patcherview::neighbours().preference_long = nullptr;
        kiv::patcherview::TextfieldAutoCompletion::maker = nullptr;
        BoxComponent::s_current_box_keys_down.clear();
        keyfilter_hook() = nullptr;
        ComponentTest::TearDown();
    }

    // A text box of the class at (40, 30, 80, 22) holding the text, with its view.
    ttext* textBox(const char* cls = "message", const char* text = "hello", const char* id = "obj-1")
    {
        Spec s;
        s.x = 40, s.y = 30, s.w = 80, s.h = 22, s.cls = cls, s.id = id;
        auto* b = reinterpret_cast<ttext*>(box(s));
        textfield_settext(b->b.b_textfield, text);
        // Editable in an unlocked view; the view was made before, so it does not edit through
        // the controller.
        setTf(b, "editwhenunlocked", 1);
        // Pending work runs before the journal is cleared, so a test does not see messages left
        // over from creating its box.
        pump();
        text_log().clear();
        return b;
    }
    object* tf(ttext* b) const { return b->b.b_textfield; }
    void setTf(ttext* b, const char* name, t_atom_long v) { object_attr_setlong(tf(b), sym(name), v); }
    BoxComponent* viewOf(void* b) const
    {
        return kiv::patcherview::as_box_component(c->getBoxComponent(static_cast<object*>(b)));
    }
    TextfieldTextEditor* editorOf(void* b) const { return viewOf(b)->getTextfieldComponent()->getEditor(); }
    std::string editorText(void* b) const { return editorOf(b) ? editorOf(b)->getText().toStdString() : "<none>"; }

    // The patcher's controller becomes a stand-in that journals what it is told.
    // The patcher frees it.
    void useController()
    {
        // A controller already in place would be overwritten, so the helper insists on there being
        // none.
        ASSERT_EQ(p->controller, nullptr);
        controller = make_controller();
        p->controller = controller;
    }
    // Edits the box: begins with no key and types the text through the editor.
    void typeInto(ttext* b, const char* text)
    {
        // A failed assertion leaves just this helper: the loop then never reaches a missing
        // editor, but the calling test goes on.
        ASSERT_TRUE(viewOf(b)->beginEdit(nullptr));
        // Keys go straight to the editor, one per char, with the same value as key code and
        // character: "ab" is two presses. Keep the text plain ASCII, since the bytes of a longer
        // character would arrive as separate keys.
        for (const char* ch = text; *ch; ++ch)
            editorOf(b)->keyPressed(juce::KeyPress(*ch, 0, static_cast<juce::juce_wchar>(*ch)));
    }

    static juce::KeyPress ret(bool shift = false)
    {
        return juce::KeyPress(juce::KeyPress::returnKey, shift ? juce::ModifierKeys::shiftModifier : 0, '\r');
    }
    static juce::KeyPress tab() { return juce::KeyPress(juce::KeyPress::tabKey, 0, '\t'); }

    object* controller = nullptr;
};

}  // namespace kiv::test
