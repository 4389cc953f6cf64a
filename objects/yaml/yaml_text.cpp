// YAML documents read into dictionaries and written from them with libyaml's event API.
#include "yaml/yaml_text.h"

#include <yaml.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/kernel.h"
#include "kiv/string.h"

namespace {

constexpr int kMaxDepth = 256;

class Parser {
public:
    Parser(const char* text, size_t length)
    {
        ok_ = yaml_parser_initialize(&parser_) != 0;
        if (ok_)
            yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text), length);
    }
    ~Parser()
    {
        if (ok_)
            yaml_parser_delete(&parser_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The next event; false at an error.
    bool next(yaml_event_t* e) { return ok_ && yaml_parser_parse(&parser_, e) != 0; }

private:
    yaml_parser_t parser_{};
    bool ok_ = false;
};

// A scalar as a number when all of it reads as one, else as a string object.
atom scalar_atom(const yaml_event_t& e)
{
    const char* text = reinterpret_cast<const char*>(e.data.scalar.value);
    atom a;
    const bool plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
    if (plain && text[0]) {
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(text, &end, 10);
        if (*end == '\0' && errno == 0) {
            atom_setlong(&a, n);
            return a;
        }
        const double f = std::strtod(text, &end);
        if (*end == '\0' && std::strpbrk(text, "0123456789")) {
            atom_setfloat(&a, f);
            return a;
        }
    }
    atom_setobj(&a, string_new(text));
    return a;
}

void free_atom(atom& a)
{
    if (a.a_type == atomtype_object && a.a_w.w_obj)
        object_free(a.a_w.w_obj);
}

bool read_value(Parser& p, yaml_event_t& first, int depth, atom* out);

// The entries of a mapping whose start event was read.
t_dictionary* read_mapping(Parser& p, int depth)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    for (;;) {
        yaml_event_t key;
        if (!p.next(&key))
            break;
        if (key.type == YAML_MAPPING_END_EVENT) {
            yaml_event_delete(&key);
            return d;
        }
        if (key.type != YAML_SCALAR_EVENT) {
            yaml_event_delete(&key);
            break;
        }
        symbol* name = gensym(reinterpret_cast<const char*>(key.data.scalar.value));
        yaml_event_delete(&key);
        yaml_event_t value;
        if (!p.next(&value))
            break;
        atom a;
        const bool ok = read_value(p, value, depth + 1, &a);
        yaml_event_delete(&value);
        if (!ok)
            break;
        if (dictionary_appendatom(d, name, &a) != 0)
            free_atom(a);
    }
    object_free(d);
    return nullptr;
}

t_atomarray* read_sequence(Parser& p, int depth)
{
    std::vector<atom> items;
    for (;;) {
        yaml_event_t e;
        if (!p.next(&e))
            break;
        if (e.type == YAML_SEQUENCE_END_EVENT) {
            yaml_event_delete(&e);
            t_atomarray* arr = atomarray_new(static_cast<long>(items.size()), items.data());
            if (arr) {
                atomarray_flags(arr, ATOMARRAY_FLAG_OWNS_OBJECTS);
                return arr;
            }
            break;
        }
        atom a;
        const bool ok = read_value(p, e, depth + 1, &a);
        yaml_event_delete(&e);
        if (!ok)
            break;
        items.push_back(a);
    }
    for (atom& a : items)
        free_atom(a);
    return nullptr;
}

bool read_value(Parser& p, yaml_event_t& first, int depth, atom* out)
{
    if (depth > kMaxDepth)
        return false;
    switch (first.type) {
    case YAML_SCALAR_EVENT:
        *out = scalar_atom(first);
        return true;
    case YAML_MAPPING_START_EVENT:
        if (t_dictionary* d = read_mapping(p, depth)) {
            atom_setobj(out, d);
            return true;
        }
        return false;
    case YAML_SEQUENCE_START_EVENT:
        if (t_atomarray* arr = read_sequence(p, depth)) {
            atom_setobj(out, arr);
            return true;
        }
        return false;
    default:
        // Aliases and anything else are not read.
        return false;
    }
}

class Emitter {
public:
    explicit Emitter(std::string& out) : out_(out)
    {
        ok_ = yaml_emitter_initialize(&emitter_) != 0;
        if (ok_) {
            yaml_emitter_set_output(&emitter_, &Emitter::write, this);
            yaml_emitter_set_unicode(&emitter_, 1);
        }
    }
    ~Emitter()
    {
        if (ok_)
            yaml_emitter_delete(&emitter_);
    }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    bool emit(yaml_event_t* e) { return ok_ && yaml_emitter_emit(&emitter_, e) != 0; }

    bool scalar(const std::string& text, bool plain)
    {
        yaml_event_t e;
        yaml_scalar_event_initialize(&e, nullptr, nullptr,
                                     reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.c_str())),
                                     static_cast<int>(text.size()), plain ? 1 : 0, plain ? 0 : 1,
                                     plain ? YAML_PLAIN_SCALAR_STYLE : YAML_DOUBLE_QUOTED_SCALAR_STYLE);
        return emit(&e);
    }

private:
    static int write(void* data, unsigned char* buffer, size_t size)
    {
        static_cast<Emitter*>(data)->out_.append(reinterpret_cast<char*>(buffer), size);
        return 1;
    }
    yaml_emitter_t emitter_{};
    std::string& out_;
    bool ok_ = false;
};

bool write_dictionary(Emitter& em, t_dictionary* d, int depth);

bool write_atom(Emitter& em, const atom& a, int depth)
{
    char number[64];
    switch (a.a_type) {
    case atomtype_long:
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(a.a_w.w_long));
        return em.scalar(number, true);
    case atomtype_float:
        std::snprintf(number, sizeof number, "%.17g", a.a_w.w_float);
        return em.scalar(number, true);
    case atomtype_symbol:
        return em.scalar(a.a_w.w_sym ? a.a_w.w_sym->name : "", false);
    case atomtype_object:
        break;
    default:
        return em.scalar("", false);
    }
    void* o = a.a_w.w_obj;
    symbol* cls = o && !object_isnogood(o) ? object_classname(o) : nullptr;
    if (cls == gensym("dictionary"))
        return write_dictionary(em, static_cast<t_dictionary*>(o), depth + 1);
    if (cls == gensym("string")) {
        const char* text = string_getptr(static_cast<t_string*>(o));
        return em.scalar(text ? text : "", false);
    }
    if (cls == gensym("atomarray")) {
        if (depth > kMaxDepth)
            return false;
        yaml_event_t e;
        yaml_sequence_start_event_initialize(&e, nullptr, nullptr, 1, YAML_ANY_SEQUENCE_STYLE);
        if (!em.emit(&e))
            return false;
        long n = 0;
        atom* items = nullptr;
        atomarray_getatoms(static_cast<t_atomarray*>(o), &n, &items);
        for (long i = 0; i < n; ++i)
            if (!write_atom(em, items[i], depth + 1))
                return false;
        yaml_sequence_end_event_initialize(&e);
        return em.emit(&e);
    }
    return em.scalar(cls ? cls->name : "", false);
}

bool write_dictionary(Emitter& em, t_dictionary* d, int depth)
{
    if (depth > kMaxDepth)
        return false;
    yaml_event_t e;
    yaml_mapping_start_event_initialize(&e, nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE);
    if (!em.emit(&e))
        return false;
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    bool ok = true;
    for (long i = 0; i < count && ok; ++i) {
        atom value;
        ok = em.scalar(keys[i]->name, false) && dictionary_getatom_unchanged(d, keys[i], &value) == 0 &&
             write_atom(em, value, depth);
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
    yaml_mapping_end_event_initialize(&e);
    return ok && em.emit(&e);
}

}  // namespace

namespace kiv::objects {

t_dictionary* yaml_to_dictionary(const char* text, size_t length)
{
    if (!text)
        return nullptr;
    Parser p(text, length);
    t_dictionary* result = nullptr;
    // Stream and document starts come first; the first node must be a mapping.
    for (int i = 0; i < 3 && !result; ++i) {
        yaml_event_t e;
        if (!p.next(&e))
            return nullptr;
        const yaml_event_type_t type = e.type;
        if (type == YAML_MAPPING_START_EVENT)
            result = read_mapping(p, 1);
        yaml_event_delete(&e);
        if (type != YAML_STREAM_START_EVENT && type != YAML_DOCUMENT_START_EVENT)
            break;
    }
    return result;
}

bool dictionary_to_yaml(t_dictionary* d, std::string& out)
{
    if (!d)
        return false;
    Emitter em(out);
    yaml_event_t e;
    yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING);
    if (!em.emit(&e))
        return false;
    yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, 1);
    if (!em.emit(&e) || !write_dictionary(em, d, 1))
        return false;
    yaml_document_end_event_initialize(&e, 1);
    if (!em.emit(&e))
        return false;
    yaml_stream_end_event_initialize(&e);
    return em.emit(&e);
}

}  // namespace kiv::objects
