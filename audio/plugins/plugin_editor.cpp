// The wrapper's editor: a window of its own holding the plug-in's editor (or a generic one), its
// "windowrect" attribute, and the editor-view class that shows a generic editor in a scrolling
// view for the engine to place into a patcher.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

#include "classes/method_call.h"
#include "kiv/kernel.h"
#include "kiv/pluginwrapper_juce.h"
#include "plugins/wrapper_methods.h"

namespace kiv::audio {

// Shows a plug-in's editor in a window of its own, and separately wraps generic editors in
// viewport objects for a patcher. openeditor makes the editor and hands it to the window, which
// owns it; the wrapper's window and editor pointers only borrow them and are cleared together.
// Closing by message clears the pointers and then deletes the window, while the close button sends
// notifyclose to clear them before the window deletes itself. The wrapper and its instance must
// outlive the window. geteditor uses neither pointer, and the view class must be registered before
// it is called.
class PluginWindow : public juce::DocumentWindow {
public:
    PluginWindow(const juce::String& title, juce::AudioProcessorEditor* editor, t_jpluginwrapper* wrapper)
        : juce::DocumentWindow(title, juce::Colour(0xFFADD8E6), juce::DocumentWindow::minimiseButton |
                                                                     juce::DocumentWindow::closeButton),
          wrapper_(wrapper)
    {
        setUsingNativeTitleBar(true);
        setSize(400, 300);
        // Takes ownership of the editor and resizes the window to fit it, so the size set above
        // lasts only until here.
        setContentOwned(editor, true);
        setTopLeftPosition(100, 100);
        setVisible(true);
        setBroughtToFrontOnMouseClick(true);
    }
    // Deletes the owned editor before the base classes are torn down.
    ~PluginWindow() override { clearContentComponent(); }

    void activeWindowStatusChanged() override
    {
        object* app = static_cast<object*>(gensym("kiv")->binding);
        // A window being closed must not make its wrapper the active one again, hence the test of
        // closing.
        if (!isActiveWindow() || closing || !app)
            return;
        // The wrapper is stored, not the window; jpluginwrapper_closeeditor compares against it.
        object_attr_setobj(app, gensym("activewindow"), wrapper_);
        object_attr_setobj(app, gensym("activenonfloatingwindow"), wrapper_);
    }

    // A client that hears "windowclosing" may close the editor (which deletes this window) or free
    // the wrapper: the window is deleted only when still there, and the wrapper is torn down only
    // after it, so that the editor goes before the instance.
    void closeButtonPressed() override
    {
        // Copied to a local because this window may be gone once the message returns.
        t_jpluginwrapper* wrapper = wrapper_;
        const bool retained = object_retain(wrapper) == 0;
        // Becomes null if the window is deleted during the message, which prevents a second
        // delete.
        juce::Component::SafePointer<PluginWindow> self(this);
        object_method(wrapper, gensym("notifyclose"));
        if (self)
            delete this;  // and with it the editor
        // Comes last, since it may free the wrapper.
        if (retained)
            object_release(wrapper);
    }

    // Set by jpluginwrapper_closeeditor before it hides the window; the close button leaves it
    // false.
    bool closing = false;

private:
    // Not owned.
    t_jpluginwrapper* wrapper_;
};

namespace {

struct t_jpluginwrapper_editorview {
    object ob;
    juce::Viewport* viewport;  // owns the editor it shows
    // Both flags are registered by offset without a getter, and their setter stores only 0 or 1.
    char enablehscroll;
    char enablevscroll;
};

kivclass* s_pluginwrapper_editorview_class = nullptr;

// Zero for both means that no position was given, so (0, 0) leaves the window where it is, while
// (0, 50) moves it.
void move_if_placed(juce::DocumentWindow* w, long x, long y)
{
    if (int32_t(x) != 0 || int32_t(y) != 0)
        w->setTopLeftPosition(int32_t(x), int32_t(y));
}

long openeditor(t_jpluginwrapper* x, long, long left, long top)
{
    if (!x->processor)
        return 0;
    // An open window is raised and perhaps moved; no second editor is made.
    if (x->window) {
        x->window->toFront(true);
        move_if_placed(x->window, left, top);
        return 0;
    }
    juce::AudioProcessorEditor* editor = x->processor->createEditorIfNeeded();
    // For a plug-in that offers no editor, JUCE's generic one lists its parameters.
    if (!editor)
        editor = new juce::GenericAudioProcessorEditor(*x->processor);
    // A click raises the window, which has this switched on, rather than the editor inside it.
    editor->setBroughtToFrontOnMouseClick(false);
    x->editor = editor;
    x->window = new PluginWindow(x->processor->getName(), editor, x);
    // Without a position the new window stays at (100, 100), where its constructor put it.
    if (left != 0 || top != 0) {
        x->window->toFront(true);
        move_if_placed(x->window, left, top);
    }
    return 0;
}

void getcomponent(t_jpluginwrapper* x, juce::Component** out)
{
    if (out)
        *out = x->window ? x->editor : nullptr;
}

// Clears the pointers without deleting the window, so it suits only a window about to delete
// itself. Clients are told first, while the pointers are still set.
void notifyclose(t_jpluginwrapper* x)
{
    object_notify(x, gensym("windowclosing"), nullptr);
    x->window = nullptr;  // it deletes itself right after
    x->editor = nullptr;
}

// Each call makes a new generic editor, even for a plug-in with its own. It refers to the
// instance, so the view has to be freed before the wrapper.
void* geteditor(t_jpluginwrapper* x)
{
    if (!x->processor)
        return nullptr;
    auto* editor = new juce::GenericAudioProcessorEditor(*x->processor);
    void* view = object_new(gensym("nobox"), gensym("jpluginwrapper_editorview"), static_cast<void*>(editor));
    // No viewport took the editor, so it is still owned here.
    if (!view)
        delete editor;
    return view;
}

t_kiv_err windowrect_get(t_jpluginwrapper* x, void*, long* ac, atom** av)
{
    char allocated = 0;
    if (atom_alloc_array(4, ac, av, &allocated) != 0)
        return -1;
    juce::Rectangle<int> r(0, 0, 500, 200);
    if (x->window) {
        r = x->window->getBounds();
        // Only a window tiny in both directions gets the default size: 1 by 1 at (100, 100) reads
        // as 100 100 500 200, but 1 by 300 is reported as it is.
        if (r.getWidth() <= 1 && r.getHeight() <= 1)
            r.setSize(500, 200);
    }
    atom_setfloat(*av + 0, r.getX());
    atom_setfloat(*av + 1, r.getY());
    atom_setfloat(*av + 2, r.getWidth());
    atom_setfloat(*av + 3, r.getHeight());
    return 0;
}

// Takes the four numbers and changes nothing.
t_kiv_err windowrect_set(t_jpluginwrapper*, void*, long ac, atom* av)
{
    return ac >= 4 && av ? 0 : -1;
}

// Editor-view objects.

void* editorview_new(juce::Component* editor)
{
    auto* x = static_cast<t_jpluginwrapper_editorview*>(object_alloc(s_pluginwrapper_editorview_class));
    if (!x)
        return nullptr;
    x->viewport = new juce::Viewport(juce::String());
    // With true, the viewport deletes the editor along with itself.
    x->viewport->setViewedComponent(editor, true);
    x->enablehscroll = 0;
    x->enablevscroll = 0;
    return x;
}

void editorview_free(t_jpluginwrapper_editorview* x)
{
    if (!x->viewport)
        return;
    // The viewport may still sit in a component of the engine's, so it is detached before it is
    // deleted.
    if (auto* parent = x->viewport->getParentComponent())
        parent->removeChildComponent(x->viewport);
    delete x->viewport;
    x->viewport = nullptr;
}

// Lends the viewport; the view object still deletes it.
void editorview_patchercomponent(t_jpluginwrapper_editorview* x, juce::Component** out)
{
    if (x && out)
        *out = x->viewport;
}

// Negative offsets move the content up and left, and fractions are cut towards zero: a left of
// -20.7 becomes -20.
void editorview_updateoffset(t_jpluginwrapper_editorview* x, double left, double top)
{
    if (x->viewport && x->viewport->getViewedComponent())
        x->viewport->getViewedComponent()->setTopLeftPosition(int(left), int(top));
}

// The first flag of setScrollBarsShown governs the vertical bar: "enablehscroll" is passed
// first, so it shows the vertical bar, and "enablevscroll" the horizontal one.
void editorview_showbars(t_jpluginwrapper_editorview* x)
{
    if (x->viewport)
        x->viewport->setScrollBarsShown(x->enablehscroll != 0, x->enablevscroll != 0, false, false);
}

// One setter serves both flags. Any nonzero number is stored as 1, and both bars are then set
// again because the viewport takes them in one call.
template <char t_jpluginwrapper_editorview::*Field>
t_kiv_err editorview_setflag(t_jpluginwrapper_editorview* x, void*, long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    x->*Field = atom_getlong(av) != 0 ? 1 : 0;
    editorview_showbars(x);
    return 0;
}

}  // namespace

void jpluginwrapper_closeeditor(t_jpluginwrapper* x)
{
    PluginWindow* w = x->window;
    if (!w)
        return;
    object* app = static_cast<object*>(gensym("kiv")->binding);
    // Cleared only when this wrapper is the active one; another wrapper's entry stays.
    if (app && static_cast<object*>(object_attr_getobj(app, gensym("activewindow"))) == &x->ob)
        object_attr_setobj(app, gensym("activewindow"), nullptr);
    // Must precede hiding, which can change the active window and so call
    // activeWindowStatusChanged.
    w->closing = true;
    w->setVisible(false);
    // The pointers are cleared before the delete, so code that runs during it finds no open
    // window.
    x->editor = nullptr;
    x->window = nullptr;
    delete w;
}

void add_editor_methods(kivclass* c)
{
    using kiv::objects::as_method;
    // The close button sends "notifyclose" by this name.
    add_plugin_messages(c, {
        {as_method(&openeditor), "openeditor"},
        {as_method(&geteditor), "geteditor"},
        {as_method(&jpluginwrapper_closeeditor), "closeeditor"},
        {as_method(&getcomponent), "getcomponent"},
        {as_method(&notifyclose), "notifyclose"},
    });
    class_addattr(c, attribute_new("windowrect", gensym("float64"), 0, as_method(&windowrect_get),
                                   as_method(&windowrect_set)));
}

void jpluginwrapper_editorview_initclass()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("jpluginwrapper_editorview", as_method(&editorview_new), as_method(&editorview_free),
                            sizeof(t_jpluginwrapper_editorview), nullptr, atomtype_cant, 0);
    class_addmethod(c, as_method(&editorview_patchercomponent), "patchercomponent", atomtype_cant, 0);
    class_addmethod(c, as_method(&editorview_updateoffset), "updateoffset", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("enablehscroll", gensym("char"), 0, nullptr,
                                     as_method(&editorview_setflag<&t_jpluginwrapper_editorview::enablehscroll>),
                                     offsetof(t_jpluginwrapper_editorview, enablehscroll)));
    class_addattr(c, attr_offset_new("enablevscroll", gensym("char"), 0, nullptr,
                                     as_method(&editorview_setflag<&t_jpluginwrapper_editorview::enablevscroll>),
                                     offsetof(t_jpluginwrapper_editorview, enablevscroll)));
    class_register(gensym("nobox"), c);
    // editorview_new allocates from this class, so no view can be made before it is set.
    s_pluginwrapper_editorview_class = c;
}

}  // namespace kiv::audio
