// Fills saved as flat keys ("bgfillcolor_color1") with boxes and patchers, and the older
// default gradient that template-made subpatchers do not take over.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fills/fills_internal.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jboxsave.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// Moves fills between their dictionaries and flat keys, where entry "color1" of "bgfillcolor"
// becomes "bgfillcolor_color1". On saving, fill_jsave walks the class's attributes in name order
// and appends the entries of the object's own fills to the target. On loading, fill_fromdictionary
// goes the other way, taking the keys of the fill now shown and setting those the source has in
// flat form. It first uses fill_iskiv7default, which tests flat keys for the older gradient, to
// decide whether a template's background should be passed over.
symbol* flat_key(symbol* name, symbol* key)
{
    return gensym((std::string(name->name) + "_" + key->name).c_str());
}

// The symbols are copied out and the key array freed here, so callers can change the dictionary
// while they loop. A null dictionary or a failed read gives an empty list.
std::vector<symbol*> keys_of(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    std::vector<symbol*> out;
    if (d && dictionary_getkeys(d, &n, &keys) == 0 && keys)
        out.assign(keys, keys + n);
    if (keys)
        sysmem_freeptr(keys);
    return out;
}

// The older default gradient's colours, made once.
struct OlderDefault {
    atom color1[4];
    atom color2[4];
    OlderDefault()
    {
        const double c1[4] = {0.376471, 0.384314, 0.4, 1.0};
        const double c2[4] = {0.290196, 0.309804, 0.301961, 1.0};
        for (int i = 0; i < 4; ++i) {
            atom_setfloat(color1 + i, c1[i]);
            atom_setfloat(color2 + i, c2[i]);
        }
    }
};

const OlderDefault& older_default()
{
    // Being a local static, the atoms are built on the first call and shared by later ones.
    static const OlderDefault k;
    return k;
}

bool matches(t_dictionary* d, const char* key, const atom* reference)
{
    long n = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &n, &av) != 0 || n < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        // Floats may differ by less than 0.001, which allows for rounding: 0.376 is 0.000471 from
        // 0.376471 and matches, while 0.375 is 0.001471 away and does not.
        const bool same = atom_gettype(av + i) == atomtype_float
                              ? std::fabs(atom_getfloat(av + i) - atom_getfloat(reference + i)) < 0.001
                              : atom_equal(av + i, reference + i) != 0;
        if (!same)
            return false;
    }
    return true;
}

double number_or_zero(t_dictionary* d, const char* key)
{
    double v = 0;
    dictionary_getdeffloat(d, gensym(key), &v, 0);
    return v;
}

}  // namespace

// The sort compares bytes, so capitals come before small letters. It gives fill_jsave a fixed
// order of keys from one save to the next.
std::vector<symbol*> sorted_attrnames(void* x)
{
    t_atom_long n = 0;
    symbol** attrs = nullptr;
    class_attr_getnames(object_class(x), &n, &attrs);
    std::vector<symbol*> names(attrs, attrs + (attrs ? n : 0));
    if (attrs)
        sysmem_freeptr(attrs);
    std::sort(names.begin(), names.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    return names;
}

}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

void fill_appendtodictionary(t_dictionary* filldict, symbol* name, t_dictionary* target)
{
    if (!filldict || !name || !target)
        return;
    static symbol* const dynamic = gensym("dynamiccolor");
    for (symbol* key : keys_of(filldict)) {
        long n = 0;
        atom* av = nullptr;
        if (key == dynamic || dictionary_getatoms(filldict, key, &n, &av) != 0 || n <= 0)
            continue;
        // A nested object stays the fill's: appended, the target would take it over too.
        if (std::any_of(av, av + n, [](const atom& a) { return atom_gettype(&a) == atomtype_object; }))
            continue;
        // A single value such as the angle is appended as a plain atom, and a colour's four
        // numbers as an array under one key.
        if (n == 1)
            dictionary_appendatom(target, flat_key(name, key), av);
        else
            dictionary_appendatoms(target, flat_key(name, key), n, av);
    }
}

// Only entries the shown fill already has are looked up; a flat key the source lacks leaves its
// entry as it was.
void fill_fromdictionary(void* obj, symbol* name, t_dictionary* source, t_atom_long guard)
{
    if (!obj || !name || !source)
        return;
    static symbol* const bgfillcolor = gensym("bgfillcolor");
    // The guard concerns "bgfillcolor" alone and needs both a non-empty template name and the
    // older default gradient; other saved fills are still read.
    if (guard && name == bgfillcolor) {
        symbol* tmpl = nullptr;
        if (dictionary_getsym(source, gensym("subpatcher_template"), &tmpl) == 0 && tmpl && tmpl->name[0] &&
            fill_iskiv7default(source))
            return;
    }
    // object_style_setfillattribute locks the same object again inside the loop, so this lock has
    // to nest.
    AttrLock lock(obj);
    t_dictionary* current = shown_fill(obj, name);
    if (!current)
        return;
    // Keys are taken first: setting an entry may replace the dictionary they came from.
    for (symbol* key : keys_of(current)) {
        long n = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(source, flat_key(name, key), &n, &av) != 0 || n <= 0)
            continue;
        object_style_setfillattribute(obj, name, key, n, av);
        inheritab_setflag(obj, name, INHERITAB_FLAG_OWN, 1, 1);
    }
}

void fill_jsave(void* obj, t_dictionary* d)
{
    if (!obj || !d)
        return;
    static symbol* const internal = gensym("jsave_internal");
    // The class's own saving comes first, so the flat keys are added to whatever it has written.
    if (class_mess(object_class(obj), internal))
        object_method(obj, internal, d);
    const bool box = class_is_box(object_class(obj)) != 0;
    for (symbol* name : sorted_attrnames(obj)) {
        // A fill that comes from a style is not flagged as own and is left out, so the object goes
        // on following its style after loading.
        if (!object_attr_getfill(obj, name) || !(inheritab_getflags(obj, name) & INHERITAB_FLAG_OWN))
            continue;
        if (box && jbox_isdefaultattribute(static_cast<t_jbox*>(obj), name))
            continue;
        AttrLock lock(obj);
        fill_appendtodictionary(shown_fill(obj, name), name, d);
    }
}

// Returns 1 only if the type, both colours, the angle and the proportion all fit. A missing number
// reads as 0, which fails both the test for 270 and the one for 0.39.
t_atom_long fill_iskiv7default(t_dictionary* d)
{
    if (!d)
        return 0;
    symbol* type = nullptr;
    if (dictionary_getsym(d, gensym("bgfillcolor_type"), &type) != 0 || type != gensym("gradient"))
        return 0;
    const OlderDefault& ref = older_default();
    if (!matches(d, "bgfillcolor_color1", ref.color1) || !matches(d, "bgfillcolor_color2", ref.color2))
        return 0;
    if (number_or_zero(d, "bgfillcolor_angle") != 270)
        return 0;
    // A proportion of 0.385 is close enough; 0.5, off by 0.11, is not.
    return std::fabs(number_or_zero(d, "bgfillcolor_proportion") - 0.39) <= 0.01 ? 1 : 0;
}

}  // extern "C"
