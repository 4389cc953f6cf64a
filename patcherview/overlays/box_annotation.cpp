// The clue-window text of the box under the pointer: its annotation, or the short description
// of its class.
#include <cstdio>
#include <cstring>
#include <string>

#include "assist/clue_text.h"
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/object.h"
#include "objects/app_interfaces.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

constexpr size_t kHeadlineBytes = 1024;
constexpr size_t kFirstWordBytes = 256;

// Falls back to the empty symbol, so callers can read the name without a null test.
symbol* attr_sym(object* o, const char* name)
{
    symbol* s = object_attr_getsym(o, gensym(name));
    return s && s->name ? s : gensym("");
}

// The first word of an object box's text, up to 255 bytes.
std::string first_word(object* box)
{
    object* field = jbox_get_textfield(box);
    char* text = nullptr;
    t_atom_long size = 0;
    if (field)
        object_method(field, gensym("gettextptr"), &text, &size);
    if (!text)
        return {};
    std::string word;
    // The limit leaves room for a terminator within the constant's size. A text of "cycle~ 440"
    // gives "cycle~".
    for (const char* p = text; *p && *p != ' ' && *p != '\t' && *p != '\n' && word.size() < kFirstWordBytes - 1; ++p)
        word += *p;
    return word;
}

}  // namespace

// An annotation on the box wins; otherwise the class's digest is looked up. The flag is set first,
// so it is true even when nothing gets written.
void BoxComponent::showAnnotation()
{
    annotationShown = true;
    char headline[kHeadlineBytes] = "";
    const char* annotation = jbox_get_annotation(box);
    object* o = jbox_get_object(box);
    if (annotation && annotation[0]) {
        bool userText = true;
        symbol* name = o ? attr_sym(o, "annotation_name") : gensym("");
        symbol* varname = jbox_get_varname(box);
        // The headline is the object's "annotation_name" if set, then the box's description if it
        // has no scripting name, else the class followed by that name in brackets.
        if (name->name[0]) {
            std::snprintf(headline, sizeof headline, "%s", name->name);
            // An invisible "annotation_name" attribute marks the text as not the user's own, which
            // reverses the first argument of the clue call.
            userText = !object_attr_attr_getlong(o, gensym("annotation_name"), gensym("invisible"));
        } else if (!varname || !varname->name[0]) {
            std::snprintf(headline, sizeof headline, "%s", attr_sym(box, "description")->name);
        } else {
            std::snprintf(headline, sizeof headline, "%s (%s)", o ? object_classname(o)->name : "", varname->name);
        }
        jclue_writetext(!userText, headline, annotation);
        return;
    }
    t_patcherview* view = getView();
    // A view with an owner shows annotations, handled above, but no class descriptions.
    if (view && view->owner)
        return;
    symbol* cls = object_classname(box);
    // Boxes of these classes carry the real class name as the first word of their text, so the
    // lookup uses that word.
    if (cls == gensym("newobj") || cls == gensym("jbogus"))
        cls = gensym(first_word(box).c_str());
    auto* info = static_cast<t_dictionary*>(kivcore_object_refpage_get_class_info_fromclassname(cls));
    if (!info)
        return;
    symbol* space = object_attr_getsym(reinterpret_cast<object*>(patcherComponent->getPatcher()), gensym("classnamespace"));
    symbol* name = cls;
    // In the "box" namespace the headline prefers the entry's "q52object" name. The digest still
    // comes from the same entry.
    if (space == gensym("box")) {
        symbol* q = nullptr;
        if (dictionary_getsym(info, gensym("q52object"), &q) == 0 && q)
            name = q;
    }
    // A patcher box is headed by its own description instead of the class name.
    if (name == gensym("jpatcher"))
        name = attr_sym(box, "description");
    const char* digest = nullptr;
    if (dictionary_getstring(info, gensym("digest"), &digest) != 0 || !digest)
        return;
    std::snprintf(headline, sizeof headline, "%s: %s", name->name, digest);
    jclue_writetext(false, headline, annotation ? annotation : "");
}

void BoxComponent::clearAnnotation()
{
    annotationShown = false;
    jclue_clear();
}

}  // namespace kiv::patcherview
