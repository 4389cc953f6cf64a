#include "window/window_setup.h"

#include "frame/patcher_frame_component.h"
#include "kiv/autocompletion.h"
#include "kiv/patcherview_neighbours.h"
#include "window/kiv_look_and_feel.h"
#include "window/kiv_top_level_window.h"

namespace kiv::app {

void install_window_services()
{
    auto& n = patcherview::neighbours();
    n.make_look_and_feel = []() -> juce::LookAndFeel* { return new KivLookAndFeel(); };
    n.patcher_look_and_feel = []() -> juce::LookAndFeel* { return PatcherLookAndFeel::instance(); };
    install_window_factory();
    patcherview::install_box_autocompletion();
    install_patcher_frame();
}

}  // namespace kiv::app
