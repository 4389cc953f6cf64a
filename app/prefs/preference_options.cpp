// The application's on/off options: "char" attributes of "kiv" whose values live in one-byte
// module variables, each with its label, category and visibility.
#include <atomic>
#include <cstring>
#include <string>

#include "kiv/outlet.h"
#include "kiv/sched.h"
#include "menus/jmenu.h"
#include "prefs/preference_tables.h"
#include "prefs/preferences.h"
#include "kiv/attrargs.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::app {
namespace {

using pref_option_notifier = void (*)(void* attr, long value);

struct PrefOptionRow {
    const char* key;
    const char* label;
    const char* category;
    char initial;
    bool hidden;
    pref_option_notifier notify;
    long order;  // the inspector's "order", 0 for none
};

// The wanted overdrive state; the current one is the scheduler's.
char s_overdrive_wanted = 0;
// Raised while the message-trace debugger runs; the overdrive command is then disabled.
long s_overdrive_locked = 0;

void preferences_preempt(void*, long value)
{
    const auto now = static_cast<char>(value);
    std::atomic_ref<char> current(g_kiv_preempt);
    sched_preempt(current.load(), now);
    current.store(now);
    s_overdrive_wanted = now;
    jmenu_command_setstate(gensym("overdrive"), now);
    jmenu_command_enable(gensym("overdrive"), s_overdrive_locked == 0 ? 1 : 0);
}

void checkforupdates_changed(void*, long) {}

constexpr PrefOptionRow kPrefOptions[] = {
    {"overdrive", "Overdrive", "Scheduler", 0, false, &preferences_preempt, 0},
    {"autofixwidth", "Auto Fix Width", "Patching", 1, true, nullptr, 0},
    {"segpatchcords", "Segmented Patch Cords", "Patching", 0, false, nullptr, 0},
    {"assistance", "Assistance Bubbles", "Patching", 1, false, nullptr, 0},
    {"layoutbubbles", "Layout Bubbles", "Patching", 0, false, nullptr, 0},
    {"autoconnectusesmouseposition", "Mouse position determines inlet/outlet autoconnection", "Patching", 0, false,
     nullptr, 0},
    {"patchingmechanics", "Enable Patching Mechanics", "Patching", 1, false, nullptr, 0},
    {"kivatstartup", "Kiv Console at Startup", "Windows", 1, true, nullptr, 0},
    {"filebrowseratstartup", "File Browser at Startup", "Browser", 0, true, nullptr, 0},
    {"helpinlockedpatchers", "Help In Locked Patchers", "Assistance", 0, true, nullptr, 0},
    {"loadbangonpaste", "Edit Operations Trigger Loadbang", "Patching", 0, false, nullptr, 0},
    {"autoboxedit_patching", "Typing Edits Selected Box", "Patching", 0, false, nullptr, 0},
    {"selecttextonclick_patching", "Edit Box Text on Click", "Patching", 0, false, nullptr, 0},
    {"probeenable", "Probing", "Debugging", 0, true, nullptr, 0},
    {"eventprobing", "Event Probing", "Debugging", 0, true, nullptr, 0},
    {"disableschedstop", "Disable Scheduler Stopping", "Debugging", 0, true, nullptr, 0},
    {"startuptour", "Show Tour on Startup", "Interface", 1, true, nullptr, 0},
    {"autocompletionspace", "Space Bar Accepts Autocompletion", "Interface", 1, false, nullptr, 0},
    {"imprint_setdefaults", "Import Patches Using Default Values", "Files and Folders", 0, true, nullptr, 0},
    {"checkforupdates", "Check for updates automatically", "Interface", 1, false, &checkforupdates_changed, 0},
    {"restorewindows", "Restore Windows on Launch", "Interface", 1, false, nullptr, 0},
    {"useexternaleditor", "Always use External Text Editor", "Interface", 0, false, nullptr, 0},
    {"showpatcherstyle", "Show Patcher Style", "Patching", 0, true, nullptr, 0},
    {"prioritizepatchlines", "Prioritize Patch Cords", "Patching", 0, false, nullptr, 0},
    {"savesingletons", "Add Patchers to Search Path on Save", "Files and Folders", 0, false, nullptr, 0},
    {"constrainduplicates", "Keep Duplicated Objects in View", "Patching", 0, false, nullptr, 0},
    {"savedependencies", "Save Dependency Paths", "Files and Folders", 1, false, nullptr, 0},
    {"uvq_debug_log_enabled", "Enable Ulvex Logging", "Ulvex", 0, false, nullptr, 1},
    {"wusk_server_autostart", "Start Wusk Server on Launch", "Wusk", 1, true, nullptr, 1},
};

constexpr size_t kPrefOptionCount = sizeof(kPrefOptions) / sizeof(kPrefOptions[0]);
char s_pref_option_values[kPrefOptionCount] = {};

// The variable of row i: the kernel's own switch for event probing and overdrive's wanted
// state, a module byte for the others.
char* pref_option_variable(size_t i)
{
    if (std::strcmp(kPrefOptions[i].key, "eventprobing") == 0)
        return &g_outlet_cache;
    if (std::strcmp(kPrefOptions[i].key, "overdrive") == 0)
        return &s_overdrive_wanted;
    return &s_pref_option_values[i];
}

void pref_options_initial()
{
    for (size_t i = 0; i < kPrefOptionCount; ++i)
        *pref_option_variable(i) = kPrefOptions[i].initial;
}

// Static storage starts at zero: the first use gives every variable its initial value.
bool s_pref_options_ready = [] {
    pref_options_initial();
    return true;
}();

}  // namespace

void declare_preference_options(kivclass* c)
{
    for (size_t i = 0; i < kPrefOptionCount; ++i) {
        const PrefOptionRow& row = kPrefOptions[i];
        preferences_class_defineoption(c, row.key, gensym_tr(row.label)->name, gensym_tr(row.category)->name, pref_option_variable(i),
                                       reinterpret_cast<method>(reinterpret_cast<void (*)()>(row.notify)),
                                       row.hidden ? PREFERENCES_FLAG_INVISIBLE : 0);
        if (row.order)
            class_attr_addattr_parse(c, row.key, "order", gensym("long"), 0, std::to_string(row.order).c_str());
    }
}

char* preference_option(const char* name)
{
    if (name)
        for (size_t i = 0; i < kPrefOptionCount; ++i)
            if (std::strcmp(kPrefOptions[i].key, name) == 0)
                return pref_option_variable(i);
    return nullptr;
}

void reset_preference_options()
{
    pref_options_initial();
    // Overdrive goes off the way it went on, so the scheduler's timer runs again for a later
    // start in the same process.
    std::atomic_ref<char> current(g_kiv_preempt);
    if (const char was = current.exchange(0))
        sched_preempt(was, 0);
    s_overdrive_locked = 0;
}

}  // namespace kiv::app
