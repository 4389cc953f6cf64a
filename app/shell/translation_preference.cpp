// The "translation" preference ("Language"): its choices are the display names of English and of
// each installed translation; choosing one stores it for the next start and offers a restart.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces_ui.h"
#include "prefs/preferences.h"
#include "shell/translations.h"

namespace kiv::app {
namespace {

// Gives "German (de)" in double quotes for "de", so that the blank does not split the choice when
// the list is parsed; without a display name the bare code needs no quotes.
std::string quoted_choice(const std::string& code)
{
    char* shown = nullptr;
    std::string choice = code;
    if (cocoa_utils_getnameforlanguagecode(code.c_str(), &shown) == 0 && shown)
        choice = "\"" + std::string(shown) + " (" + code + ")\"";
    free(shown);
    return choice;
}

t_kiv_err get_translation(object*, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -2;
    // An atom supplied by the caller is reused; otherwise one is allocated here and left to the
    // caller.
    if (*ac < 1 || !*av) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*av)
            return -1;
    }
    *ac = 1;
    atom_setsym(*av, translation_currentname());
    return 0;
}

t_kiv_err set_translation(object*, void*, t_atom_long ac, atom* av)
{
    // Restoring the preferences at start-up also calls this setter. Until translation_prefsloaded
    // reports the end of that, nothing is stored and no question is asked.
    if (translation_waiting_for_preferences() || ac < 1 || !av)
        return 0;
    // This changes the name and the saved file only. The loaded texts and the search path stay as
    // they are, hence the restart offered next.
    translation_set(atom_getsym(av));
    const t_atom_long answer = interface_wind_advise_explain(nullptr, "Restart Kiv?", "Restart Kiv to change Kiv Translation",
                                                             "OK", "Cancel", nullptr);
    object_warn(nullptr, "Restart Kiv to change Kiv Translation.");
    if (answer == 1)
        translation_relaunch();
    return 0;
}

template <typename F>
method translation_method(F* f)
{
    // Only the pointer's type changes here; the getter and setter must keep the parameters the
    // preferences code calls them with.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

// Lists what translation_init has found so far, so before that call English is the only choice.
std::string translation_choices()
{
    std::string choices = quoted_choice("en");
    for (symbol* name : translation_names())
        choices += " " + quoted_choice(translation_code(name->name));
    return choices;
}

}  // namespace kiv::app

extern "C" {

t_kiv_err cocoa_utils_getnameforlanguagecode(const char* code, char** name)
{
    // Cleared before any check, so a caller can pass the result to free even after a failure.
    if (name)
        *name = nullptr;
    if (!code || !*code || !name)
        return -1;
    const icu::Locale language(code);
    icu::UnicodeString shown;
    // The name is in the language of the default locale: "de" reads "German" under an English one.
    language.getDisplayLanguage(icu::Locale::getDefault(), shown);
    std::string text;
    shown.toUTF8String(text);
    // Without a name for the code the system answers the code itself.
    if (text.empty() || text == code || language.isBogus())
        return -1;
    *name = strdup(text.c_str());
    return *name ? 0 : -1;
}

void translation_initpreferences(void)
{
    using namespace kiv::app;
    if (!preferences_define("translation", "symbol", "Language", "enum", "Language", 0, translation_method(&get_translation),
                            translation_method(&set_translation), 0))
        return;
    kivclass* c = preferences_class();
    if (!c)
        return;
    class_attr_addattr_parse(c, "translation", "basic", gensym("long"), 0, "1");
    // The choices are fixed at this moment, so translation_init has to run earlier.
    const std::string choices = translation_choices();
    class_attr_addattr_parse(c, "translation", "enumvals", gensym("atom"), 0, choices.c_str());
}

}  // extern "C"
