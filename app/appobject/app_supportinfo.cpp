// The support information record copied to the clipboard as JSON, or sent by its registered
// name.
#include "appobject/app_supportinfo.h"

#include <string>

#include "appobject/app_object_record.h"
#include "appobject/support_info.h"
#include "kiv/atom.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systemclip.h"

// The value object layer's name of a registered object, or null.
extern "C" symbol* dictobj_namefromptr(void* x);

namespace kiv::app {
namespace {

// Nothing reaches the clipboard unless the record exists, the writer is made, and both the writing
// and the reading back succeed with text.
void app_copysupportinfotoclipboard(object*)
{
    t_dictionary* d = supportinfo_record();
    if (!d)
        return;
    kiv_makesupportinfo();
    t_jsonwriter* w = jsonwriter_new();
    if (!w)
        return;
    t_handle text = nullptr;
    // The length is counted up to the terminating zero, and the && chain stops at the first
    // failing step, so the clipboard keeps its earlier content on failure.
    if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text && *text)
        systemclip_puttext_open(*text, std::char_traits<char>::length(*text));
    object_free(w);
}

void app_getsupportinfo(object*, symbol* receiver)
{
    t_dictionary* d = supportinfo_record();
    if (!d || !receiver || !receiver->binding)
        return;
    kiv_makesupportinfo();
    // The receiver is sent a name, not the dictionary. One that is already registered keeps its
    // name, and registration happens only when none is found.
    symbol* name = dictobj_namefromptr(d);
    if (!name)
        dictobj_register(d, &name);
    if (!name)
        return;
    atom a;
    atom_setsym(&a, name);
    // The object bound to the receiver symbol gets "dictionary" with the name as its single
    // argument.
    object_method_typed(static_cast<object*>(receiver->binding), gensym("dictionary"), 1, &a, nullptr);
}

}  // namespace

void add_supportinfo_messages(kivclass* c)
{
    class_addmethod(c, app_method(&app_copysupportinfotoclipboard), "copysupportinfotoclipboard", 0);
    class_addmethod(c, app_method(&app_getsupportinfo), "getsupportinfo", atomtype_symbol, 0);
}

}  // namespace kiv::app
