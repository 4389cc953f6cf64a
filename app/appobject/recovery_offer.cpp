#include "appobject/recovery_offer.h"

#include <string>

#include "appobject/kivworkspace.h"
#include "appobject/workspace_record.h"
#include "kiv/dictionary.h"
#include "kiv/jdialog.h"
#include "kiv/quittask.h"
#include "kiv/symbol.h"
#include "prefs/preference_defaults.h"

namespace kiv::app {
namespace {

// Restores, or cleans up, every patcher of the record, then frees it.
void settle(t_dictionary* record, bool restore)
{
    long n = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(record, &n, &keys) == 0) {
        for (long i = 0; i < n; ++i) {
            object* entry = nullptr;
            if (dictionary_getdictionary(record, keys[i], &entry) == 0 && entry)
                kivworkspace_restore(kivworkspace_getglobal(), reinterpret_cast<t_dictionary*>(entry), restore);
        }
        dictionary_freekeys(record, n, keys);
    }
    object_free(record);
}

// The record while its question is open; a quit before the answer frees it.
t_dictionary* s_asked = nullptr;

void answered(void* record, long restore)
{
    s_asked = nullptr;
    settle(static_cast<t_dictionary*>(record), restore != 0);
}

// A quit before the answer offers the record again at the next start.
void unanswered(void*)
{
    if (s_asked)
        workspace_record_keep(s_asked);
    s_asked = nullptr;
}

}  // namespace

void offer_recovery()
{
    t_dictionary* record = workspace_record_take();
    if (!record)
        return;
    symbol* choice = preference_current_symbol("crashrecovery");
    if (choice == gensym("Always") || choice == gensym("Never")) {
        settle(record, choice == gensym("Always"));
        return;
    }
    const t_atom_long n = dictionary_getentrycount(record);
    const std::string message = "Kiv did not quit normally. Restore the unsaved edits of " + std::to_string(n) +
                                (n == 1 ? " patcher?" : " patchers?");
    s_asked = record;
    // Quit tasks run newest first: this one before the workspace's end, which writes the kept record.
    kivworkspace_getglobal();
    quittask_install(&unanswered, nullptr);
    jdialog_show2button_async(record, "Recover Edits", message.c_str(), "Restore", "Discard", &answered, nullptr);
}

void keep_recovery()
{
    if (t_dictionary* record = workspace_record_take())
        workspace_record_keep(record);
}

}  // namespace kiv::app
