// What the patcher view asks of the application for its toolbars: command groups, command
// tooltips, the application object, and the save dialog of its image export.
#include <cstring>

#include "appobject/app_object.h"
#include "frame/patcher_frame_component.h"
#include "kiv/jwind_window.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"
#include "kiv/juce_text.h"

namespace kiv::app {
namespace {

t_fourcc fourcc_of(const char* key)
{
    t_fourcc code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<unsigned char>(key && std::strlen(key) > std::size_t(i) ? key[i] : ' ');
    return code;
}

// The toolkit's save panel for one file type, starting with the proposed name in the folder.
bool save_dialog(const char* key, unsigned int type, char* name, short* folder)
{
    toolkit::SavePanelRequest request;
    request.key = fourcc_of(key);
    request.start_folder = *folder;
    request.name = name;
    request.default_type = type;
    request.types = {type};
    toolkit::SavePanelChoice choice;
    if (!toolkit::show_save_panel(request, choice) || choice.name.size() >= MAX_FILENAME_CHARS)
        return false;
    std::memcpy(name, choice.name.c_str(), choice.name.size() + 1);
    *folder = choice.folder;
    return true;
}

}  // namespace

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
        text = c->caption ? kiv::utf8_string(c->caption->name) : juce::String();
        return true;
    };
    n.command_settooltip = [](symbol* command, const juce::String& text) {
        if (t_jcommand* c = jcommand_lookup(command))
            c->caption = gensym(text.toRawUTF8());
    };
    n.application_object = &app_object;
    n.save_dialog = &save_dialog;
}

}  // namespace kiv::app
