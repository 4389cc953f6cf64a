// The program's own font panel: the "jucefontpanel" object owns a floating window titled
// "Fonts" whose content is the panel component; closing the window hides it.
#include <cmath>
#include <memory>

#include "classes/method_call.h"
#include "fontpanel/fontpanel_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jfont.h"
#include "kiv/jfontpanel.h"
#include "kiv/quittask.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit::fontpanel {
namespace {

using kiv::objects::as_method;

// The window of the panel: floating, and hidden rather than freed when closed.
class FontPanelWindow : public juce::DocumentWindow {
public:
    // The content is not owned: whoever made the component must keep it alive longer than the
    // window. The window takes its size from the content.
    explicit FontPanelWindow(juce::Component& content)
        : juce::DocumentWindow("Fonts", FontPanelColorProvider::getInstance().background,
                               juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        setAlwaysOnTop(true);
        setResizable(true, false);
        setContentNonOwned(&content, true);
    }
    void closeButtonPressed() override { setVisible(false); }
};

// The object owns both pointers. The class has no constructor, so the null tests below rely on
// object_alloc handing out cleared memory. The component may exist without the window, but never
// the window without the component.
struct t_jucefontpanel {
    object ob;
    FontPanelComponent* component;
    FontPanelWindow* window;
};

t_jucefontpanel* s_panel = nullptr;

object* panel_app()
{
    return static_cast<object*>(gensym("kiv")->binding);
}

// Hands the caller's count and buffer to atom_alloc_array, and changes *ac to n only once that has
// succeeded.
t_kiv_err answer(const double* values, long n, t_atom_long* ac, atom** av)
{
    long count = static_cast<long>(*ac);
    char alloc = 0;
    if (atom_alloc_array(n, &count, av, &alloc) != 0)
        return -1;
    for (long i = 0; i < n; ++i)
        atom_setfloat(*av + i, values[i]);
    *ac = n;
    return 0;
}

// Gives left, top, width and height. A component on screen reports its screen bounds, a hidden one
// its own bounds. A hidden or absent one at 0, 0 is moved to 100, 100, so without a component the
// answer is 100 100 400 300.
t_kiv_err windowrect_get(t_jucefontpanel* x, void*, t_atom_long* ac, atom** av)
{
    juce::Rectangle<int> r = x->component ? x->component->getScreenBounds() : juce::Rectangle<int>(0, 0, 400, 300);
    if (x->component && !x->component->isShowing())
        r = x->component->getBounds();
    if ((!x->component || !x->component->isShowing()) && r.getX() == 0 && r.getY() == 0)
        r.setPosition(100, 100);
    const double values[] = {double(r.getX()), double(r.getY()), double(r.getWidth()), double(r.getHeight())};
    return answer(values, 4, ac, av);
}

// The edges are rounded outwards so that the whole rectangle is covered: left 10.4 with width
// 100.2 gives edges 10 and 111, hence a width of 101. Fewer than four values fail; without a
// component the call succeeds and nothing is stored.
t_kiv_err windowrect_set(t_jucefontpanel* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 4 || !av)
        return -1;
    if (!x->component)
        return 0;
    const double left = std::floor(atom_getfloat(av)), top = std::floor(atom_getfloat(av + 1));
    const double right = std::ceil(atom_getfloat(av) + atom_getfloat(av + 2));
    const double bottom = std::ceil(atom_getfloat(av + 1) + atom_getfloat(av + 3));
    x->component->setBounds(int(left), int(top), int(right - left), int(bottom - top));
    return 0;
}

t_kiv_err bgcolor_get(t_jucefontpanel*, void*, t_atom_long* ac, atom** av)
{
    const juce::Colour c = FontPanelColorProvider::getInstance().background;
    const double values[] = {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
    return answer(values, 4, ac, av);
}

t_kiv_err title_get(t_jucefontpanel*, void*, t_atom_long* ac, atom** av)
{
    long count = static_cast<long>(*ac);
    char alloc = 0;
    if (atom_alloc_array(1, &count, av, &alloc) != 0)
        return -1;
    atom_setsym(*av, gensym("Fonts"));
    *ac = 1;
    return 0;
}

// Serves as the setter of "bgcolor" and "title", so that each attempt to write them fails.
t_kiv_err refuse_set(t_jucefontpanel*, void*, t_atom_long, atom*)
{
    return -1;
}

// Gives null until preparetoshow has made the component.
void getcomponent(t_jucefontpanel* x, juce::Component** out)
{
    if (out)
        *out = x->component;
}

t_atom_long updatecommand(t_jucefontpanel*, symbol* command)
{
    return command == gensym("close") ? 1 : 0;
}

// Reacts only when the object bound to "kiv" reports a change of its "colortheme" attribute. The
// shared colours are read again before the component is told, so that it finds the new ones.
void jucefontpanel_notify(t_jucefontpanel* x, symbol*, symbol* msg, object* sender, void* data)
{
    if (msg != gensym("attr_modified") || !sender || sender != panel_app())
        return;
    auto* name = static_cast<symbol*>(data ? object_method(data, gensym("getname")) : nullptr);
    if (name != gensym("colortheme"))
        return;
    FontPanelColorProvider::getInstance().initColors();
    if (x->component)
        x->component->initColors();
}

// The window goes before the component, because it still refers to the component as its content.
void jucefontpanel_free(t_jucefontpanel* x)
{
    if (object* a = panel_app())
        object_detach_byptr(x, a);
    delete x->window;
    x->window = nullptr;
    delete x->component;
    x->component = nullptr;
}

// Clearing the pointer keeps panel() from handing out the freed object.
void quit(void*)
{
    if (s_panel)
        object_free(s_panel);
    s_panel = nullptr;
}

// Looks in the registry first, so the class is built once however often this is called. A class
// that can't be registered is freed and null is returned, which panel() passes on as a null panel.
kivclass* panel_class()
{
    if (kivclass* found = class_findbyname(gensym("nobox"), gensym("jucefontpanel")))
        return found;
    kivclass* c = [] {
        kivclass* k = class_new("jucefontpanel", nullptr, as_method(&jucefontpanel_free), sizeof(t_jucefontpanel),
                                nullptr, 0);
        if (!k)
            return k;
        const auto attr = [k](const char* name, method get, method set) {
            class_addattr(k, attribute_new(name, gensym("float64"), 0, get, set));
        };
        attr("windowrect", as_method(&windowrect_get), as_method(&windowrect_set));
        attr("bgcolor", as_method(&bgcolor_get), as_method(&refuse_set));
        attr("title", as_method(&title_get), as_method(&refuse_set));
        class_attr_addattr_parse(k, "bgcolor", "paint", gensym("long"), 0, "1");
        class_attr_addattr_parse(k, "title", "paint", gensym("long"), 0, "1");
        class_addmethod(k, as_method(&getcomponent), "getcomponent", atomtype_cant, 0);
        class_addmethod(k, as_method(&jucefontpanel_notify), "notify", atomtype_cant, 0);
        class_addmethod(k, as_method(&updatecommand), "updatecommand", atomtype_cant, 0);
        if (class_register(gensym("nobox"), k) != 0) {
            class_free(k);
            return static_cast<kivclass*>(nullptr);
        }
        return k;
    }();
    return c;
}

// Makes the object on first demand, without component or window. The quit task is installed only
// with a new object; after a failure the next call tries again.
t_jucefontpanel* panel()
{
    if (s_panel)
        return s_panel;
    kivclass* c = panel_class();
    s_panel = c ? static_cast<t_jucefontpanel*>(object_alloc(c)) : nullptr;
    if (s_panel)
        quittask_install(&quit, nullptr);
    return s_panel;
}

// Builds what is still lacking, component first because the window's constructor needs it. An
// existing window ends the work early, so registering, placing and attaching happen once per
// window.
void preparetoshow(t_jucefontpanel* x)
{
    if (!x->component)
        x->component = new FontPanelComponent;
    if (x->window)
        return;
    object_register_unique(gensym("nobox"), nullptr, x);
    x->window = new FontPanelWindow(*x->component);
    // Starting from a zero count and a null pointer leaves the allocation to the attribute call,
    // so the atoms are freed here afterwards. Only the position is used, as the size came from the
    // content.
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, gensym("windowrect"), &ac, &av) == 0 && ac >= 2)
        x->window->setTopLeftPosition(int(atom_getfloat(av)), int(atom_getfloat(av + 1)));
    sysmem_freeptr(av);
    if (object* a = panel_app())
        object_attach_byptr_register(x, a, gensym("nobox"));
}

}  // namespace

FontPanelComponent* panel_component()
{
    return s_panel ? s_panel->component : nullptr;
}

object* panel_object()
{
    return reinterpret_cast<object*>(panel());
}

}  // namespace kiv::toolkit::fontpanel

using namespace kiv::toolkit::fontpanel;

// Even a first call with 0 builds the window and leaves it hidden. Bringing it to the front
// doesn't take the keyboard focus.
void jucefontpanel_show(long flag)
{
    t_jucefontpanel* x = panel();
    if (!x)
        return;
    preparetoshow(x);
    x->window->setVisible(flag != 0);
    if (flag)
        x->window->toFront(false);
}

// May make the object, but not the component, so the answer is 0 until the panel has first been
// shown. A component in a hidden window isn't showing either.
long jucefontpanel_isvisible(void)
{
    t_jucefontpanel* x = panel();
    return x && x->component && x->component->isShowing() ? 1 : 0;
}

// Before the first show there is no component and the selection is dropped, not kept for later. A
// mixed property is passed as an empty string or as size 0: a mixed size of 12 arrives as 0 beside
// the real family and style. The colour is not used.
void jucefontpanel_setselection(const char* name, const t_jrgba*, long fixedwidth, long mixed, double size)
{
    t_jucefontpanel* x = panel();
    if (!x || !x->component)
        return;
    symbol* family = nullptr;
    symbol* style = nullptr;
    jfont_normalizefontname(gensym(name ? name : ""), &family, &style);
    const auto text = [](symbol* s) { return s ? kiv::utf8_string(s->name) : juce::String(); };
    const juce::String f = (mixed & FONTPANEL_MIXED_NAME) ? juce::String() : text(family);
    const juce::String s = (mixed & FONTPANEL_MIXED_FACE) ? juce::String() : text(style);
    const float z = (mixed & FONTPANEL_MIXED_SIZE) ? 0.0f : static_cast<float>(size);
    x->component->setSelection(f, s, z, fixedwidth != 0);
}

// The Cocoa entry points do nothing here, and the panel they ask about is reported as not visible.
void cocoa_utils_fontpanel_show(long) {}

long cocoa_utils_fontpanel_isvisible(void)
{
    return 0;
}

void cocoa_utils_fontpanel_setselection(const char*, const t_jrgba*, long, long, double) {}
