// Drop handlers that make boxes from dragged attributes, messages, objects, prototypes,
// dictionaries and colours, and the helpers every handler uses.
#include <cstring>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "dragdrop/drop_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/fileref.h"
#include "kiv/jpatchercontroller_entry.h"
#include "kiv/post.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::editor::drop {
namespace {

// Turns a dropped attribute, message, object name, prototype, dictionary or colour into boxes or
// patcher settings. Handlers share one signature and are registered by name in add_drop_handlers.
// Most read the dragged object or the item's name, build a message or a box dictionary, and hand
// it to the drag, which places the box by item index. The colour and dictionary handlers go
// through the patcher's controller instead. Names that end up in box text pass through
// quoted_word, so that a file name stays one word.
constexpr size_t kFirstWordMax = 255;
// Sizes the format array in drag_attr_dollarargs and also caps the count taken from it, so the two
// can't drift apart.
constexpr long kMaxFormat = 16;
// Paste flags of a dropped dictionary's contents.
constexpr t_atom_long kDictionaryPasteFlags = 23;

// The result can be null, so the handlers here test it before they use it.
t_jpatchercontroller* controller_of(t_jpatcher* p)
{
    return reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(p)));
}

std::string first_word(const std::string& text)
{
    // find gives npos, the largest size_t, when there is no blank, so min then falls back to the
    // 255 cap. "metro 500" gives "metro", and text that starts with a blank gives an empty word.
    return text.substr(0, std::min(text.find(' '), kFirstWordMax));
}

object* dragged(t_jdrag* drag)
{
    return jdrag_getobject(drag, 0);
}

// The caller owns the dictionary and normally ends its life through make_and_free, after adding
// further keys.
t_dictionary* new_box(const char* cls)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("kivclass"), gensym(cls));
    return d;
}

// The dictionary is released whether or not a box was made, so callers must not touch it
// afterwards. drag_prototype calls make_object directly, because its dictionary belongs to a
// larger one.
object* make_and_free(t_jdrag* drag, object* view, t_dictionary* d, t_atom_long index)
{
    object* box = make_object(drag, view, d, index);
    object_free(d);
    return box;
}

// A message box of the selector and atoms, or of "sendbox", the selector and the atoms.
void make_message(t_jdrag* drag, object* view, bool sendbox, symbol* name, std::vector<atom> args, t_atom_long index)
{
    // The old selector has to move into the arguments before name is overwritten. With name "gain"
    // and the argument 1, the message becomes "sendbox gain 1", with two atoms after the selector.
    if (sendbox) {
        atom a;
        atom_setsym(&a, name);
        args.insert(args.begin(), a);
        name = gensym("sendbox");
    }
    jdrag_createmessage(drag, view, name, static_cast<t_atom_long>(args.size()), args.data(), index);
}

bool wants_sendbox(object* o)
{
    // "sendboxattr" answers through the pointer it is given.
    t_atom_long sendbox = 0;
    if (o)
        object_method(o, gensym("sendboxattr"), &sendbox);
    return sendbox != 0;
}

// A missing object or a null answer becomes the empty symbol, so make_message gets a real symbol
// in both cases.
symbol* message_name(object* o)
{
    symbol* s = o ? static_cast<symbol*>(object_method(o, gensym("getmsgname"))) : nullptr;
    return s ? s : gensym("");
}

// Dragged attributes answer "getformat" with up to 16 format atoms, "getname" with the
// attribute's name and "getcurrentvalue" with its values.
void drag_attr_dollarargs(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    object* o = dragged(drag);
    if (!o)
        return;
    long count = 0;
    atom format[kMaxFormat];
    object_method(o, gensym("getformat"), &count, format);
    // The answer is held between 0 and 16 before it is used as a range: 20 becomes 16 and -1
    // becomes 0. Without this the vector built below could read past the array or get a reversed
    // range.
    count = std::max(0L, std::min(count, kMaxFormat));
    make_message(drag, view, wants_sendbox(o), message_name(o), {format, format + count}, index);
}

void drag_attr_noargs(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    object* o = dragged(drag);
    if (o)
        make_message(drag, view, wants_sendbox(o), message_name(o), {}, index);
}

void drag_attr_values(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    object* o = dragged(drag);
    if (!o)
        return;
    symbol* name = static_cast<symbol*>(object_method(o, gensym("getname")));
    long ac = 0;
    atom* av = nullptr;
    // The object allocates the values and hands them over through av, so this handler has to free
    // them.
    object_method(o, gensym("getcurrentvalue"), &ac, &av);
    // Without a name or values no message is made. The values are copied into a vector for
    // make_message, which is finished before the array is freed.
    if (ac > 0 && av && name)
        make_message(drag, view, wants_sendbox(o), name, {av, av + ac}, index);
    sysmem_freeptr(av);
}

void drag_attr_attrui(t_jpatcher* p, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    t_dictionary* d = new_box("newobj");
    dictionary_appendstring(d, gensym("text"), "attrui");
    // The box must exist before the attribute is set, since the controller call below takes the
    // box itself as its last argument.
    object* box = make_and_free(drag, view, d, index);
    symbol* name = dragged(drag) ? static_cast<symbol*>(object_method(dragged(drag), gensym("getname"))) : nullptr;
    t_jpatchercontroller* c = controller_of(p);
    if (!box || !name || !c)
        return;
    // The five atoms are "attr", 0, 1, the attribute's name and the new box. Their order and the
    // count of 5 belong together.
    atom args[5];
    atom_setsym(args, gensym("attr"));
    atom_setlong(args + 1, 0);
    atom_setlong(args + 2, 1);
    atom_setsym(args + 3, name);
    atom_setobj(args + 4, box);
    jpatchercontroller_setattr_imp(c, nullptr, 5, args);
}

void drag_message(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    const std::string name = item_name(drag, index);
    // Three names map to a box class of their own, which needs no text: "int" gives a "number"
    // box. Other names make a message box holding the name, except "list" and "anything", which
    // hold "$1 $2".
    const char* direct = name == "int" ? "number" : name == "float" ? "flonum" : name == "bang" ? "button" : nullptr;
    t_dictionary* d = new_box(direct ? direct : "message");
    if (!direct)
        dictionary_appendstring(d, gensym("text"), name == "list" || name == "anything" ? "$1 $2" : name.c_str());
    make_and_free(drag, view, d, index);
}

void drag_object_new(t_jpatcher* p, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    const std::string item = item_name(drag, index);
    const std::string word = first_word(item);
    // The lookup uses the patcher's own namespace, so the same word can be found in one patcher
    // and not in another. An empty word skips the lookup and takes the typing path below.
    kivclass* c = word.empty() ? nullptr : class_findbyname(patcher_namespace(p), gensym(word.c_str()));
    t_dictionary* d = new_box("newobj");
    // A user interface class gets the whole dragged text at creation. Other names, unknown ones
    // included, start from an empty box, as the text is handed to the view afterwards.
    if (c && class_is_ui(c)) {
        dictionary_appendstring(d, gensym("text"), item.c_str());
        object* box = make_and_free(drag, view, d, index);
        // These three classes hold text the user will want to change, so editing begins at once.
        // Without a view there is nothing to edit in, and the box just stays.
        if (box && view && (word == "newobj" || word == "message" || word == "comment")) {
            atom a;
            atom_setobj(&a, box);
            object_method_typed(view, gensym("begineditbox"), 1, &a, nullptr);
        }
        return;
    }
    // Typing goes on in an empty box, starting from the dragged text.
    object* box = make_and_free(drag, view, d, index);
    if (box && view)
        object_method(view, gensym("insertboxtext"), box, item.c_str());
}

// The prototype of that name of any class, from the installed source; null without one.
t_dictionary* prototype_dictionary(symbol* name)
{
    const t_prototype_source source = jpatchercontroller_getprototypesource();
    t_dictionary* d = nullptr;
    // A missing getdictionary function and a nonzero result both count as no prototype. On success
    // the caller gets the dictionary and has to free it.
    if (!source.getdictionary || source.getdictionary(nullptr, name, &d) != 0)
        return nullptr;
    return d;
}

void drag_prototype(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    symbol* name = gensym(item_name(drag, index).c_str());
    t_dictionary* proto = prototype_dictionary(name);
    if (!proto)
        return;
    object* boxes = nullptr;
    long ac = 0;
    atom* av = nullptr;
    // Both the lookup result and the pointer are checked, so ac stays 0 when there is no array and
    // the first atom is not read.
    if (dictionary_getatomarray(proto, gensym("boxes"), &boxes) == 0 && boxes)
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(boxes), &ac, &av);
    // Just the first entry of "boxes" is used, even if the prototype holds several.
    auto* first = ac > 0 && atom_gettype(av) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(av)) : nullptr;
    object* box = nullptr;
    // An object atom may hold an object of another class, so its class name is compared before it
    // is read as a dictionary.
    if (first && object_classname(first) == gensym("dictionary") &&
        dictionary_getdictionary(first, gensym("box"), &box) == 0 && box) {
        // This dictionary lies inside proto, so it isn't freed by itself. proto has to live until
        // make_object is done.
        auto* d = reinterpret_cast<t_dictionary*>(box);
        dictionary_appendsym(d, gensym("prototypename"), name);
        make_object(drag, view, d, index);
    }
    object_free(proto);
}

void drag_patcher_dictionary(t_jpatcher* p, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    const std::string name = item_name(drag, index);
    // The find also retains the dictionary, so each path after a successful find must reach
    // dictobj_release at the end.
    t_dictionary* d = dictobj_findregistered_retain(gensym(name.c_str()));
    if (!d) {
        object_bug(nullptr, "no dict for %s", name.c_str());
        return;
    }
    t_jpatchercontroller* c = controller_of(p);
    double x = 0, y = 0;
    jdrag_getlocation(drag, view, &x, &y);
    if (c) {
        // The offset moves the pasted boxes to the drop point. It is state of the patcher, so it
        // goes back to 0, 0 after the paste.
        jpatcher_setoffset(p, x, y);
        // The answer is kept as the former setting, and that value is put back later rather than a
        // fixed 0.
        const t_atom_long was = object_method(c, gensym("disableoffset"), reinterpret_cast<void*>(1)) != nullptr;
        // KIV_ERR_INVALID_PTR: a box's creation freed the patcher and its controller.
        if (jpatchercontroller_pastefromdictionary(c, d, kDictionaryPasteFlags) != KIV_ERR_INVALID_PTR) {
            object_method(c, gensym("disableoffset"), reinterpret_cast<void*>(was));
            jpatcher_setoffset(p, 0, 0);
        }
    }
    // The reference taken above keeps the dictionary valid here even if the paste destroyed the
    // patcher.
    dictobj_release(d);
}

void set_drag_color(t_jpatcher* p, t_jdrag* drag, const char* attribute)
{
    object* o = dragged(drag);
    t_atom_long ac = 0;
    atom* av = nullptr;
    // Failure and an empty colour share one exit, which also frees av in case the call had already
    // filled it.
    if (!o || object_attr_getvalueof(o, gensym("color"), &ac, &av) != 0 || ac <= 0) {
        sysmem_freeptr(av);
        return;
    }
    // The controller expects the attribute's name, the number of values and then the values. A
    // colour of four values gives six atoms.
    std::vector<atom> args(2);
    atom_setsym(&args[0], gensym(attribute));
    atom_setlong(&args[1], ac);
    args.insert(args.end(), av, av + ac);
    sysmem_freeptr(av);
    // args holds its own copy of the values, so av could be freed before this call.
    if (t_jpatchercontroller* c = controller_of(p))
        jpatchercontroller_setpatcherattr_imp(c, nullptr, static_cast<t_atom_long>(args.size()), args.data());
}

void drag_color_bg(t_jpatcher* p, t_jdrag* drag, t_atom_long, object*, symbol*)
{
    set_drag_color(p, drag, "locked_bgcolor");
}

void drag_color_editingbg(t_jpatcher* p, t_jdrag* drag, t_atom_long, object*, symbol*)
{
    set_drag_color(p, drag, "editing_bgcolor");
}

// Registered as "drag_url", so that message finds a method on the patcher but makes no box.
void drag_nothing(t_jpatcher*, t_jdrag*, t_atom_long, object*, symbol*) {}

}  // namespace

std::string quoted_word(const char* name)
{
    // Null is treated like an empty name. An empty name is not plain, so it becomes a quoted empty
    // word rather than vanishing from the box text.
    const std::string s = name ? name : "";
    const bool plain = !s.empty() && s.find_first_of(" \t\r\n\"\\$;,{}") == std::string::npos && s[0] != '@' &&
                       !text_is_numeric(s.c_str());
    if (plain)
        return s;
    atom a;
    atom_setsym(&a, gensym(s.c_str()));
    char* text = nullptr;
    long size = 0;
    if (atom_gettext(1, &a, &size, &text, ATOM_GETTEXT_QUOTE_ALL) != 0 || !text)
        return "\"\"";
    // The text is copied before its buffer is freed.
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

std::string item_name(t_jdrag* drag, t_atom_long index)
{
    return jdrag_getitemstring(drag, index, 0, 0);
}

std::string item_reference(t_jdrag* drag, t_atom_long index)
{
    const std::string name = item_name(drag, index);
    if (name.empty() || name[0] != '@')
        return name;
    char file[MAX_PATH_CHARS];
    // The lookup needs a writable buffer, and path_toabsolutesystempath then takes the file and
    // path it leaves behind.
    strncpy_zero(file, name.c_str(), sizeof file);
    short path = 0;
    t_fourcc type = 0;
    char full[MAX_PATH_CHARS] = "";
    // The second call runs only if the first succeeds, because it needs the path found there. If
    // either fails the bare name is returned, and quoted_reference still quotes it for its leading
    // "@".
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0 || path_toabsolutesystempath(path, file, full) != 0)
        return name;
    return full;
}

std::string quoted_reference(t_jdrag* drag, t_atom_long index)
{
    return quoted_word(item_reference(drag, index).c_str());
}

std::string quoted_item(t_jdrag* drag, t_atom_long index)
{
    return quoted_word(item_name(drag, index).c_str());
}

object* make_newobj(t_jdrag* drag, object* view, const char* classword, const std::string& args, t_atom_long index)
{
    return jdrag_createnewobj(drag, view, gensym(classword), args.c_str(), index);
}

object* make_object(t_jdrag* drag, object* view, t_dictionary* d, t_atom_long index)
{
    return jdrag_createobject(drag, view, d, index);
}

void add_drop_handlers(kivclass* c)
{
    using kiv::objects::as_method;
    using Handler = void (*)(t_jpatcher*, t_jdrag*, t_atom_long, object*, symbol*);
    // The string is the message under which a handler is reached, so a new handler needs a row
    // here and its name must match the message in the DropRow that offers it.
    const std::pair<const char*, Handler> handlers[] = {
        {"drag_attr_dollarargs", &drag_attr_dollarargs}, {"drag_attr_noargs", &drag_attr_noargs},
        {"drag_attr_values", &drag_attr_values},         {"drag_attr_attrui", &drag_attr_attrui},
        {"drag_message", &drag_message},                 {"drag_object_new", &drag_object_new},
        {"drag_prototype", &drag_prototype},             {"drag_patcher_dictionary", &drag_patcher_dictionary},
        {"drag_color_bg", &drag_color_bg},               {"drag_color_editingbg", &drag_color_editingbg},
        {"drag_url", &drag_nothing}};
    for (const auto& [name, fn] : handlers)
        class_addmethod(c, as_method(fn), name, atomtype_cant, 0);
}

}  // namespace kiv::editor::drop
