// The toolkit's set-up before the first view and its shut-down at the end of the program.
#include <memory>

#include "cords/cord_state.h"
#include "juceinit/event_context_bridge.h"
#include "juceinit/toolkit_setup.h"
#include "kiv/jfont.h"
#include "kiv/jpatcherview.h"
#include "kiv/jsvg.h"
#include "kiv/path.h"
#include "kiv/patcherview_neighbours.h"
#include "overlays/box_hints.h"

namespace kiv::patcherview {
namespace {

constexpr int kTooltipDelayMs = 700;

std::unique_ptr<juce::LookAndFeel> s_lookAndFeel;
std::unique_ptr<juce::TooltipWindow> s_tooltipWindow;
std::unique_ptr<PatcherviewEventContextListener> s_eventContextListener;

void register_fonts_folder()
{
    auto reg = neighbours().register_fonts_folder;
    short fonts = 0;
    // The folder is looked up only when a registering function is set, and passed on only when
    // path_getpath answers 0; otherwise set-up goes on without these fonts.
    if (reg && path_getpath(path_getsupportpath(), "fonts", &fonts) == 0)
        reg(fonts);
}

}  // namespace

Neighbours& neighbours()
{
    // Built on the first call and returned by reference, so what one caller fills in is what later
    // callers read. A field may be null and is tested before it is called.
    static Neighbours n;
    return n;
}

t_atom_long preference_long(const char* name)
{
    auto get = neighbours().preference_long;
    return get ? get(name) : 0;
}

juce::TooltipWindow* tooltip_window()
{
    return s_tooltipWindow.get();
}

juce::EventContextListener* event_context_listener()
{
    return s_eventContextListener.get();
}

}  // namespace kiv::patcherview

extern "C" {

void patcherview_initjuce(void)
{
    using namespace kiv::patcherview;
    juce::initialiseJuce_GUI();
    jfont_copy_juce_platform_fontname(nullptr, 0);

    if (auto make = neighbours().make_look_and_feel)
        s_lookAndFeel.reset(make());
    // The toolkit keeps a bare pointer while s_lookAndFeel owns the object, so shut-down sets the
    // default to null before freeing it.
    if (s_lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(s_lookAndFeel.get());

    register_fonts_folder();

    s_eventContextListener = std::make_unique<PatcherviewEventContextListener>();
    juce::MessageManager::getInstance()->addEventContextListener(s_eventContextListener.get());

    s_tooltipWindow = std::make_unique<HintTooltipWindow>(kTooltipDelayMs);
    install_mouse_object_resolver(true);
}

void patcherview_uninitjuce(void)
{
    using namespace kiv::patcherview;
    install_mouse_object_resolver(false);
    cord_animators_stop();
    s_tooltipWindow.reset();
    if (s_eventContextListener) {
        // getInstance would create a message manager if none were left; the listener has to be
        // taken off a living one before it is freed.
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            mm->removeEventContextListener(s_eventContextListener.get());
        s_eventContextListener.reset();
    }
    jgraphics_shutdown();
    if (auto shutdown = neighbours().shutdown_system_menus)
        shutdown();
    if (s_lookAndFeel) {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        s_lookAndFeel.reset();
    }
    // Comes last, since the tooltip window and the look and feel must be gone before the toolkit
    // is.
    juce::shutdownJuce_GUI();
}

}
