// The assistance text of a box's inlet or outlet: the object's own "assist" text with the box's
// description and scripting name in front, or a text made from the description and the class's
// messages when the object has no "assist" method.
#include <cstdio>
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/inlet.h"
#include "kiv/jaccess.h"
#include "kiv/jassist.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "messages/outlet_internal.h"
#include "objects/obex_container.h"

namespace kiv::patcherview {
namespace {

using AssistFn = void (*)(object*, object*, long, long, char*);
using InletInfoFn = void (*)(object*, object*, long, char*);

constexpr size_t kDescriptionMax = 511;
constexpr size_t kScriptingNameMax = 128;
constexpr int kListedMessages = 4;

// Treats a null lookup and method_false alike as "no such method", so callers can test the result
// as a plain pointer. Nothing checks Fn against the method's real signature; a wrong type here
// goes unnoticed until the call.
template <typename Fn>
Fn method_of(object* o, const char* name)
{
    method m = object_getmethod(o, gensym(name));
    if (!m || m == reinterpret_cast<method>(&method_false))
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(m));
}

// At most max bytes of s, never ending inside a UTF-8 character (an object's own text may
// already end in a cut one).
std::string cut(const char* s, size_t max)
{
    // A null string becomes an empty one, so callers can pass a symbol's name or nothing.
    std::string out = s ? s : "";
    if (out.size() > max)
        out.resize(max);
    // Steps back over trailing continuation bytes to just behind the last lead byte, then compares
    // the length that byte announces with what is left. A three-byte character cut to E2 82 gives
    // lead 1 and length 3; 0 + 3 exceeds the size 2, so both bytes are dropped.
    size_t lead = out.size();
    while (lead > 0 && out.size() - lead < 4 && (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return out;
    const auto c = static_cast<unsigned char>(out[lead - 1]);
    const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (lead - 1 + length > out.size())
        out.resize(lead - 1);
    return out;
}

// The buffer must hold ASSIST_STRING_MAX bytes. Cutting to one less first leaves room for the
// terminator, so snprintf itself never has to truncate and split a character.
void write(char* text, const std::string& s)
{
    std::snprintf(text, ASSIST_STRING_MAX, "%s", cut(s.c_str(), ASSIST_STRING_MAX - 1).c_str());
}

std::string description_of(object* box)
{
    symbol* d = object_attr_getsym(box, gensym("description"));
    return cut(d ? d->name : "", kDescriptionMax);
}

std::string scripting_name_of(object* box)
{
    symbol* v = jbox_get_varname(box);
    return cut(v ? v->name : "", kScriptingNameMax);
}

bool is_patcher(object* o)
{
    return object_classname(o) == gensym("jpatcher");
}

// Messages users can send: not private, not "preset", not "inN"/"ftN".
bool public_message(const messlist& m)
{
    const char* s = m.selector->name;
    if (m.types[0] == atomtype_cant || std::strcmp(s, "preset") == 0)
        return false;
    // Reading s[2] is fine because two characters have already matched, so it is at worst the
    // terminator. "in1" and "ft2" are left out, while "int" stays since 't' is no digit.
    const bool numbered = (std::strncmp(s, "in", 2) == 0 || std::strncmp(s, "ft", 2) == 0) && s[2] >= '0' && s[2] <= '9';
    return !numbered;
}

// "(a,b,c,d...)" from the first public messages of the class; empty without any.
std::string message_list(kivclass* c)
{
    std::string names;
    int listed = 0;
    // Starts at the second entry of the class's table and ends at the first null selector. A
    // missing class or table gives no loop at all.
    for (const messlist* m = c && c->message_list ? c->message_list + 1 : nullptr; m && m->selector; ++m) {
        if (!public_message(*m))
            continue;
        // Reached only on a fifth public message, so exactly four public messages end without the
        // dots.
        if (listed == kListedMessages) {
            names += "...";
            break;
        }
        names += (listed ? "," : "") + std::string(m->selector->name);
        ++listed;
    }
    return names.empty() ? names : "(" + names + ")";
}

std::string type_part(symbol* type)
{
    return type && type->name[0] ? "(" + std::string(type->name) + ")" : "";
}

// The caller must have checked that the object has an "assist" method, as it is called here
// without a test.
void object_text(object* box, object* o, long kind, long index, char* text, char* cold)
{
    const bool showName = is_patcher(o) ? reinterpret_cast<t_jpatcher*>(o)->assistshowspatchername != 0 : true;
    char own[ASSIST_STRING_MAX] = "";
    method_of<AssistFn>(o, "assist")(o, box, kind, index, own);
    // Ends the text inside the buffer even if the method filled it to the last byte.
    own[ASSIST_STRING_MAX - 1] = 0;
    std::string prefix;
    // A patcher can switch the prefix off, but when its own text is empty the prefix is used
    // anyway, so that the description still shows. Description "Gain", scripting name "g1" and own
    // text "level" give "Gain (g1): level". Without a description the scripting name is not shown
    // either.
    if (showName || !own[0]) {
        const std::string d = description_of(box);
        const std::string v = scripting_name_of(box);
        if (!d.empty())
            prefix = v.empty() ? d + ": " : d + " (" + v + "): ";
    }
    write(text, prefix + own);
    // Inlets count as hot unless "inletinfo" says otherwise; for outlets the caller's value is
    // left alone.
    if (kind == ASSIST_INLET) {
        *cold = 0;
        if (auto info = method_of<InletInfoFn>(o, "inletinfo"))
            info(o, box, index, cold);
    }
}

// Ports are counted from 0 in the call but from 1 in the text. Only the first inlet lists the
// class's messages, as in "Gain (g1) inlet 1 (bang,int)"; later inlets and outlets show their type
// instead, and an outlet without a description gets an empty text.
void made_text(object* box, object* o, long kind, long index, char* text)
{
    const std::string v = scripting_name_of(box);
    const std::string named = v.empty() ? "" : "(" + v + ") ";
    const std::string d = description_of(box);
    std::string out;
    if (kind == ASSIST_INLET && index == 0) {
        // Returns without writing, which leaves the empty text the caller prepared.
        if (is_patcher(o) || object_classname(box) == gensym("patcher"))
            return;
        const std::string list = message_list(object_class(o));
        out = d + " " + named + "inlet 1" + (list.empty() ? "" : " " + list);
    } else if (kind == ASSIST_INLET) {
        auto* in = static_cast<kiv::objects::inlet_shape*>(inlet_nth(o, index));
        out = d + " " + named + "inlet " + std::to_string(index + 1) + " " + type_part(in ? in->selector : nullptr);
    } else if (kind == ASSIST_OUTLET && !d.empty()) {
        auto* out_record = static_cast<t_outlet*>(outlet_nth(o, index));
        out = d + " " + named + "outlet " + std::to_string(index + 1) + " " +
              type_part(out_record ? out_record->type : nullptr);
    }
    write(text, out);
}

}  // namespace
}  // namespace kiv::patcherview

// The text is emptied before anything can fail, so a null box or a box without an object gives an
// empty string.
extern "C" void assist_getstring(object* box, long kind, long index, char* text, char* cold)
{
    using namespace kiv::patcherview;
    if (!text)
        return;
    text[0] = 0;
    // Stands in for a null cold pointer, so the code below can write through it without testing.
    char ignored = 0;
    if (!cold)
        cold = &ignored;
    object* o = box ? jbox_get_object(box) : nullptr;
    if (!o)
        return;
    if (method_of<AssistFn>(o, "assist")) {
        object_text(box, o, kind, index, text, cold);
        return;
    }
    made_text(box, o, kind, index, text);
    *cold = 0;
}

namespace {

// These do nothing on purpose: having an "assist" method sends a patcher through object_text,
// where the untouched empty text brings out the description prefix.
void patcher_assist(object*, object*, long, long, char*) {}
void patcher_inletinfo(object*, object*, long, char*) {}

// Methods the patcher class has of its own (the ports' texts) are kept.
bool lacks(kivclass* c, const char* name)
{
    method m = class_method(c, gensym(name));
    return !m || m == reinterpret_cast<method>(&method_false);
}

}  // namespace

// Adds only what is absent at the time of the call, so the class's own versions must be registered
// before this runs.
extern "C" void jpatcher_register_assist(kivclass* c)
{
    if (!c)
        return;
    if (lacks(c, "assist"))
        class_addmethod(c, kiv::objects::as_method(&patcher_assist), "assist", atomtype_cant, 0);
    if (lacks(c, "inletinfo"))
        class_addmethod(c, kiv::objects::as_method(&patcher_inletinfo), "inletinfo", atomtype_cant, 0);
}
