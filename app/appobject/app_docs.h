// The application object's documentation messages: reference and documentation pages in the
// browser window, web pages in the user's web browser, a web page in a patcher, and the clue
// window's help texts ("jargon").
#pragma once

#include "kiv/class.h"
#include "kiv/object.h"

namespace kiv::app {

void add_doc_messages(kivclass* c);
// A browser window on the first atom's page (the empty page without atoms) in the page group;
// a new window for "openunibrowser" or with Alt held.
void kiv_showbrowserwindow(symbol* group, symbol* selector, long ac, atom* av);
// The package manager's browser window, on the package's page when a name is given.
void kiv_showpackagebrowser(symbol* name);
// "openweb" without showing: the patcher holding the web view on the first atom, or null (an
// error is posted without atoms).
object* app_openweb_patcher(object* app, long ac, atom* av);
// Frees the help texts (the application object's end).
void app_docs_free();

}  // namespace kiv::app
