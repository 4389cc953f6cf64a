// What the patcher view asks of the application for its toolbars: command groups, command
// tooltips and the application object.
#include "appobject/app_object.h"
#include "frame/patcher_frame_component.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"

namespace kiv::app {

void install_toolbar_services()
{
    auto& n = patcherview::neighbours();
    n.commandgroup_contains = [](symbol* group, symbol* command) {
        return jcommandgroup_contains(group, command) != 0;
    };
    n.command_gettooltip = [](symbol* command, juce::String& text) {
        t_jcommand* c = jcommand_lookup(command);
        if (!c)
            return false;
        text = c->caption ? juce::String::fromUTF8(c->caption->name) : juce::String();
        return true;
    };
    n.command_settooltip = [](symbol* command, const juce::String& text) {
        if (t_jcommand* c = jcommand_lookup(command))
            c->caption = gensym(text.toRawUTF8());
    };
    n.application_object = &app_object;
}

}  // namespace kiv::app
