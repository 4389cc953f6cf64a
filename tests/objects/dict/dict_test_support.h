// Fixtures of the dict tests: dictionaries as compact JSON text, dict boxes made from text, and
// the dictionary registered under a name.
#pragma once

#include <string>
#include <vector>

#include "dict/dict_box.h"
#include "dict/dict_syntax.h"
#include "kiv/json.h"
#include "objects/objects_test_support.h"
#include "valueobj/valueobj.h"

namespace kiv::test {

// The dictionary as JSON on one line; "<none>" for null.
inline std::string compact_json(t_dictionary* d)
{
    if (!d)
        return "<none>";
    t_jsonwriter* w = jsonwriter_new();
    object_attr_setlong(w, gensym("format"), 0);
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string text = h && *h ? *h : "";
    object_free(w);
    // White space outside strings goes.
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\'))
            quoted = !quoted;
        if (quoted || (c != '\n' && c != '\t' && c != ' '))
            out += c;
    }
    return out;
}

// The dictionary that dictionary syntax gives, as compact JSON.
inline std::string syntax_json(const char* text)
{
    t_dictionary* d = nullptr;
    dictobj_dictionaryfromstring(&d, text, 0, nullptr);
    std::string out = compact_json(d);
    if (d)
        object_free(d);
    return out;
}

inline t_dictobj* dict_box(const char* args)
{
    auto x = static_cast<t_dictobj*>(make_box("dict", args));
    EXPECT_NE(x, nullptr) << args;
    return x;
}

inline std::string box_json(t_dictobj* x)
{
    return compact_json(x->dictionary);
}

// Sets the contents from JSON text.
inline void set_contents(t_dictobj* x, const char* json)
{
    t_dictionary* d = dictionary_fromjson(json);
    ASSERT_NE(d, nullptr) << json;
    dictionary_clone_to_existing(d, x->dictionary);
    object_free(d);
}

// Counts the "modified" notifications of the objects it listens to.
struct Listener {
    object ob;
    int modified;
};

inline void listener_notify(Listener* x, symbol*, symbol* msg, void*, void*)
{
    if (msg == gensym("modified"))
        ++x->modified;
}

inline kivclass* listener_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("dict_test_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(k, to_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Listens to one object for the life of the fixture (free it before the object).
class Modified {
public:
    explicit Modified(void* target) : target_(target)
    {
        listener_ = static_cast<Listener*>(object_alloc(listener_class()));
        object_attach_byptr_register(listener_, target, gensym("dict_test"));
    }
    ~Modified()
    {
        object_detach_byptr(listener_, target_);
        object_free(listener_);
    }
    Modified(const Modified&) = delete;
    Modified& operator=(const Modified&) = delete;
    int count() const { return listener_->modified; }

private:
    void* target_;
    Listener* listener_;
};

}  // namespace kiv::test
