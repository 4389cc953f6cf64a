/* Interface translations: the folders of "translations" (or "Translations" in the shared product
   folder), the chosen one read into the kernel's translation map at start-up, its folders put in
   front of the untranslated ones on the search path, and the "translation" preference. */
#pragma once

#include <string>
#include <vector>

#include "kiv/types.h"

KIV_BEGIN_C

/* Finds the translations and loads the saved choice (once). */
void translation_init(void);
/* Preferences client: event 1 (preferences loaded) ends the waiting of the preference's setter. */
void translation_prefsloaded(long event, short path);
/* Puts the current translation's folders into the search path. */
void translation_initpaths(void);
/* The folder an interface file is read from: the translated interfaces folder when it holds the
   file (0), else the untranslated "interfaces" folder (path_sysnameinpath's answer). */
KIV_EXPORT short translation_getinterfacepath(const char* filename, short* path);
/* Makes the name the current choice and writes "translation2.kivpref"; a name no translation has
   posts "<name>: no such translation". */
void translation_set(symbol* name);
/* Defines the "translation" preference with its choices. */
void translation_initpreferences(void);
/* The display name of a language code in the current locale, as a new block the caller frees;
   -1 (and null) when the system has no name for it. */
t_kiv_err cocoa_utils_getnameforlanguagecode(const char* code, char** name);
/* The user's first preferred language: its code and display name, new blocks the caller frees. */
void cocoa_utils_getpreferredlanguage(char** code, char** name);
void translation_getpreferredlanguage(char** code, char** name);
/* The current choice's name ("English (en)" until one is chosen). */
symbol* translation_currentname(void);
/* Whether the preferences are still being restored (the preference's setter then does nothing). */
bool translation_waiting_for_preferences(void);
/* Quits and starts the program again (the restart a new choice of translation asks for). */
void translation_relaunch(void);
/* Forgets every translation and the map (the program's end, and tests). */
void translation_shutdown(void);

KIV_END_C

namespace kiv::app {

// The language code of a translation's name: the two characters after the first "(", else the
// first two characters.
std::string translation_code(const char* name);
// The names of the installed translations, in folder order.
std::vector<symbol*> translation_names();
// The preference's choices: English first, then each translation, each the language's display
// name and code in double quotes, or the plain code when the system has no name for it.
std::string translation_choices();

}  // namespace kiv::app
