// YAML documents read into dictionaries from yaml-cpp's parser events and written with its
// emitter. Reading builds no node tree: aliases are refused, and nesting is cut off at the
// event that goes too deep, before the parser recurses further.
#include "yaml/yaml_text.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/kernel.h"
#include "kiv/string.h"

namespace {

// Turns yaml-cpp parser events into nested dictionaries and atom arrays, and walks such values
// back out through an emitter. On reading, Builder keeps a stack of open containers: a start event
// pushes a frame, an end event pops it and passes the finished object to value(), which stores it
// in the parent or makes it the result. A Refused thrown in a handler ends the parse, and
// Builder's destructor frees what is still on the stack. On writing, write_atom and
// write_dictionary call each other with a growing depth. Both directions use this limit.
constexpr int kMaxDepth = 256;

// Thrown from the event handler to stop the parser at input that is not read.
struct Refused {};

// Only an object atom owns anything; numbers and symbols need no freeing.
void free_atom(atom& a)
{
    if (a.a_type == atomtype_object && a.a_w.w_obj)
        object_free(a.a_w.w_obj);
}

// A plain scalar as a number when all of it reads as one; quoted or tagged scalars, and
// everything else, as a string object.
atom scalar_atom(const std::string& value, bool plain)
{
    const char* text = value.c_str();
    atom a;
    if (plain && text[0]) {
        char* end = nullptr;
        // strtoll sets errno on failure but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        const long long n = std::strtoll(text, &end, 10);
        // "42" becomes a long. "1.5" stops at the point and falls through to strtod, as does an
        // integer too large for long long, which then becomes a float.
        if (*end == '\0' && errno == 0) {
            atom_setlong(&a, n);
            return a;
        }
        const double f = std::strtod(text, &end);
        // strtod also accepts words such as "inf" and "nan"; asking for a digit keeps those as
        // strings.
        if (*end == '\0' && std::strpbrk(text, "0123456789")) {
            atom_setfloat(&a, f);
            return a;
        }
    }
    atom_setobj(&a, string_new(text));
    return a;
}

// Builds the first document's mapping; owns what it has built until taken.
class Builder : public YAML::EventHandler {
public:
    // The view does not copy the text, so the source must outlive the builder.
    explicit Builder(std::string_view source) : source_(source)
    {
        // yaml-cpp's marks count from after a byte order mark.
        if (source_.substr(0, 3) == "\xEF\xBB\xBF")
            source_.remove_prefix(3);
    }
    // A copy would own the same objects and free them a second time.
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    // Runs after a refused or malformed document as well, when containers are still open, and
    // frees a result that nobody took.
    ~Builder() override
    {
        for (Frame& f : frames_)
            discard(f);
        if (result_)
            object_free(result_);
    }

    // Ownership passes to the caller; clearing the member keeps the destructor from freeing the
    // dictionary.
    t_dictionary* take()
    {
        t_dictionary* d = result_;
        result_ = nullptr;
        return d;
    }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    // A null value reads as an empty string; a key keeps its spelling ("null: 1").
    void OnNull(const YAML::Mark& mark, YAML::anchor_t) override
    {
        scalar(expecting_key() ? null_spelling(mark) : std::string(), false);
    }
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override { throw Refused{}; }
    void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t, const std::string& text) override
    {
        // yaml-cpp tags plain scalars "?" and quoted ones "!".
        scalar(text, tag == "?");
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override
    {
        open(false);
    }
    void OnSequenceEnd() override
    {
        Frame f = close();
        t_atomarray* arr = atomarray_new(static_cast<long>(f.items.size()), f.items.data());
        if (!arr) {
            // The frame has already left the stack, so the destructor would miss its items; they
            // are freed here before the throw.
            discard(f);
            throw Refused{};
        }
        // From here the array answers for the objects in its items. Frame has no destructor that
        // frees them, so f can simply go out of scope.
        atomarray_flags(arr, ATOMARRAY_FLAG_OWNS_OBJECTS);
        atom a;
        atom_setobj(&a, arr);
        value(a);
    }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override
    {
        open(true);
    }
    void OnMapEnd() override
    {
        Frame f = close();
        // A key still pending at the end of the mapping got no value, so the document is refused.
        if (f.key) {
            discard(f);
            throw Refused{};
        }
        atom a;
        atom_setobj(&a, f.dict);
        value(a);
    }

private:
    // One open container. A mapping uses dict and key, a sequence uses items. In a mapping, key is
    // null while the next key is awaited and set while its value is awaited.
    struct Frame {
        bool map = false;
        t_dictionary* dict = nullptr;
        symbol* key = nullptr;
        std::vector<atom> items;
    };

    static void discard(Frame& f)
    {
        if (f.dict)
            object_free(f.dict);
        for (atom& a : f.items)
            free_atom(a);
        // Resetting the fields makes a second discard of the same frame harmless.
        f.dict = nullptr;
        f.items.clear();
    }

    // The null word at the mark, or "" for an empty key.
    std::string null_spelling(const YAML::Mark& mark) const
    {
        // A mark without a position, or one past the end of the text, gives an empty key.
        if (mark.pos < 0 || static_cast<size_t>(mark.pos) >= source_.size())
            return {};
        const std::string_view at = source_.substr(static_cast<size_t>(mark.pos));
        // The word must be followed by the end of the text or a delimiter: in "null: 1" the colon
        // ends it, while "nullable" does not match.
        for (const std::string_view word : {"null", "Null", "NULL", "~"})
            if (at.substr(0, word.size()) == word &&
                (at.size() == word.size() || std::strchr(" \t\r\n:,]}#", at[word.size()])))
                return std::string(word);
        return {};
    }

    bool expecting_key() const { return !frames_.empty() && frames_.back().map && !frames_.back().key; }

    void scalar(const std::string& text, bool plain)
    {
        // In a mapping, scalars alternate: for "a: 1" the first call stores "a" as the pending key
        // and the second stores 1 under it.
        if (expecting_key())
            frames_.back().key = gensym(text.c_str());
        else
            value(scalar_atom(text, plain));
    }

    // Only a mapping starts the document; keys are scalars.
    void open(bool map)
    {
        // At the top level a sequence is refused, and so is a second container after the result.
        // Inside a mapping, a container is refused where a key is due.
        if (frames_.empty() ? (!map || done_) : expecting_key())
            throw Refused{};
        // Tested before the push, so 256 containers can be open at once and the next one is
        // refused before anything is created for it.
        if (frames_.size() >= static_cast<size_t>(kMaxDepth))
            throw Refused{};
        Frame f;
        f.map = map;
        if (map && !(f.dict = dictionary_new()))
            throw Refused{};
        frames_.push_back(std::move(f));
    }

    Frame close()
    {
        // The popped frame's contents now belong to the caller, which must store or discard them.
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        return f;
    }

    // A finished value goes to the open mapping or sequence, or becomes the result.
    void value(atom a)
    {
        if (frames_.empty()) {
            if (a.a_type == atomtype_object && !done_ && object_classname(a.a_w.w_obj) == gensym("dictionary")) {
                result_ = static_cast<t_dictionary*>(a.a_w.w_obj);
                done_ = true;
                return;
            }
            // A bare scalar as the whole document ends up here; nothing else owns its atom, so it
            // is freed before the throw.
            free_atom(a);
            throw Refused{};
        }
        Frame& f = frames_.back();
        if (!f.map) {
            f.items.push_back(a);
            return;
        }
        symbol* key = f.key;
        // Clearing the key makes expecting_key true again for the next entry.
        f.key = nullptr;
        // An entry the dictionary rejects is freed and left out, and reading goes on.
        if (dictionary_appendatom(f.dict, key, &a) != 0)
            free_atom(a);
    }

    std::string_view source_;
    std::vector<Frame> frames_;
    t_dictionary* result_ = nullptr;
    bool done_ = false;
};

// A formatted number, kept a float when read back.
std::string float_text(double f)
{
    char number[64];
    // 17 significant digits are enough to restore a double exactly. 3.0 prints as "3" and gets
    // ".0", without which scalar_atom would read it back as a long.
    std::snprintf(number, sizeof number, "%.17g", f);
    std::string text = number;
    if (text.find_first_of(".eEnN") == std::string::npos)
        text += ".0";
    return text;
}

bool write_dictionary(YAML::Emitter& em, t_dictionary* d, int depth);

bool write_atom(YAML::Emitter& em, const atom& a, int depth)
{
    switch (a.a_type) {
    case atomtype_long:
        em << std::to_string(static_cast<long long>(a.a_w.w_long));
        return em.good();
    case atomtype_float:
        em << float_text(a.a_w.w_float);
        return em.good();
    case atomtype_symbol:
        // Quoting keeps a text such as 42 a string on reading, since only plain scalars are tried
        // as numbers.
        em << YAML::DoubleQuoted << (a.a_w.w_sym ? a.a_w.w_sym->name : "");
        return em.good();
    case atomtype_object:
        break;
    default:
        em << YAML::DoubleQuoted << "";
        return em.good();
    }
    void* o = a.a_w.w_obj;
    // A null or no-good object has no class here and is written as an empty string.
    symbol* cls = o && !object_isnogood(o) ? object_classname(o) : nullptr;
    if (cls == gensym("dictionary"))
        return write_dictionary(em, static_cast<t_dictionary*>(o), depth + 1);
    if (cls == gensym("string")) {
        const char* text = string_getptr(static_cast<t_string*>(o));
        em << YAML::DoubleQuoted << (text ? text : "");
        return em.good();
    }
    if (cls == gensym("atomarray")) {
        if (depth > kMaxDepth)
            return false;
        em << YAML::BeginSeq;
        long n = 0;
        atom* items = nullptr;
        atomarray_getatoms(static_cast<t_atomarray*>(o), &n, &items);
        for (long i = 0; i < n; ++i)
            if (!write_atom(em, items[i], depth + 1))
                return false;
        em << YAML::EndSeq;
        return em.good();
    }
    // An object of another class leaves only its class name in the output.
    em << YAML::DoubleQuoted << (cls ? cls->name : "");
    return em.good();
}

bool write_dictionary(YAML::Emitter& em, t_dictionary* d, int depth)
{
    // The top dictionary has depth 1, one directly inside it 2, and one inside an array in it 3.
    // The limit also ends the recursion when a dictionary contains itself.
    if (depth > kMaxDepth)
        return false;
    em << YAML::BeginMap;
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    bool ok = true;
    for (long i = 0; i < count && ok; ++i) {
        atom value;
        em << YAML::Key << YAML::DoubleQuoted << keys[i]->name << YAML::Value;
        // A failure ends the loop instead of returning, so the key list below is still freed.
        ok = dictionary_getatom_unchanged(d, keys[i], &value) == 0 && write_atom(em, value, depth);
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
    em << YAML::EndMap;
    return ok && em.good();
}

}  // namespace

namespace kiv::objects {

t_dictionary* yaml_to_dictionary(const char* text, size_t length)
{
    if (!text)
        return nullptr;
    std::istringstream in(std::string(text, length));
    Builder builder(std::string_view(text, length));
    try {
        YAML::Parser parser(in);
        // Reads one document; later ones in the text are ignored. If there is none, no result is
        // set and take() gives null.
        parser.HandleNextDocument(builder);
    } catch (const Refused&) {
        return nullptr;
    } catch (const YAML::Exception&) {
        return nullptr;
    }
    return builder.take();
}

bool dictionary_to_yaml(t_dictionary* d, std::string& out)
{
    if (!d)
        return false;
    YAML::Emitter em;
    if (!write_dictionary(em, d, 1))
        return false;
    out.assign(em.c_str(), em.size());
    // The emitter's output does not end with a line break, so one is added.
    out += '\n';
    return true;
}

}  // namespace kiv::objects
