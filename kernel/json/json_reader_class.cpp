// The class "jsonreader", its error texts, and the dictionary entry points built on it.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "dictionary/dictionary_internal.h"
#include "json/json_reader_internal.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace kiv::json {

t_kiv_err parse_text(t_jsonreader* x, const char* text, size_t size, atom* out);

namespace {

// Stays null until make_reader_class has built the class, and for good if that fails. The release
// store pairs with the acquire loads in jsonreader_class, so a thread that sees the pointer also
// sees the methods added before it.
std::atomic<kivclass*> g_reader_class{nullptr};
std::once_flag g_reader_once;

using kiv::objects::as_method;

// Runs under g_reader_once. A failed class_new returns normally, which uses up the flag: later
// calls get null and the class is not tried again.
void make_reader_class()
{
    kivclass* c = class_new("jsonreader", as_method(&jsonreader_new), as_method(&jsonreader_free),
                            sizeof(t_jsonreader), nullptr, atomtype_cant, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&jsonreader_parse), "parse", atomtype_cant, 0);
    class_addmethod(c, as_method(&jsonreader_parse_len), "parse_len", atomtype_cant, 0);
    class_addmethod(c, as_method(&jsonreader_errorstring), "errorstring", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    // Must come last: the fast path of jsonreader_class skips call_once, so an earlier store would
    // let another thread use the class before its methods are added.
    g_reader_class.store(c, std::memory_order_release);
}

// The room jsonreader_errorstring assumes in its caller's buffer, terminating zero included.
constexpr size_t kErrorSize = 256;
constexpr t_atom_long kExcerptBefore = 64;

// Never null, since the result is printed with %s.
const char* key_name(t_jsonreader* x)
{
    return x->key && x->key->name ? x->key->name : "<unknown>";
}

// The excerpt of an error text: the bytes from 64 before the position through the position,
// each run of white space written as one space.
std::string excerpt(t_jsonreader* x, const char* text)
{
    std::string out;
    if (!text || x->size <= 0)
        return out;
    // A failure at the end of the text can leave the position equal to the size, so it is held to
    // the last byte. With size 200 and position 100 the excerpt covers bytes 36 to 100; with size
    // 10 and position 10, bytes 0 to 9.
    const t_atom_long last = std::min(x->position, x->size - 1);
    bool blank = false;
    for (t_atom_long p = std::max<t_atom_long>(0, x->position - kExcerptBefore); p <= last; ++p) {
        const char c = text[p];
        // The bounds come from the last parse, not from this text, so the caller must pass the
        // same text again; a zero byte ends the excerpt early.
        if (!c)
            break;
        const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (white && blank)
            continue;
        blank = white;
        out.push_back(white ? ' ' : c);
    }
    return out;
}

}  // namespace

kivclass* jsonreader_class()
{
    if (kivclass* c = g_reader_class.load(std::memory_order_acquire))
        return c;
    std::call_once(g_reader_once, make_reader_class);
    // Loaded again because another thread may have run make_reader_class while this one waited in
    // call_once.
    return g_reader_class.load(std::memory_order_acquire);
}

// Out-of-range modes, such as the -1 of an empty stack, give "unknown".
const char* mode_name(int32_t mode)
{
    static const char* const names[] = {"unknown", "done",      "dictionary", "key",    "string",
                                        "dictvalue", "value", "number",     "string", "array"};
    return mode >= 0 && mode < 10 ? names[mode] : names[0];
}

}  // namespace kiv::json

using namespace kiv::json;

void jsonreader_initclass(void)
{
    jsonreader_class();
    install_json_value_functions();
}

t_jsonreader* jsonreader_new(void)
{
    kivclass* c = jsonreader_class();
    return c ? static_cast<t_jsonreader*>(object_alloc(c)) : nullptr;
}

void jsonreader_free(t_jsonreader* x)
{
    if (!x)
        return;
    // Only the scratch belongs to the reader; the text it points to is borrowed from the caller.
    delete x->scratch;
    x->scratch = nullptr;
}

t_kiv_err jsonreader_parse(t_jsonreader* x, const char* text, atom* result)
{
    if (!x || !text || !result)
        return -1;
    // strlen stops at the first zero byte, so text with zero bytes inside has to go through
    // jsonreader_parse_len.
    return jsonreader_parse_len(x, text, static_cast<t_atom_long>(std::strlen(text)), result);
}

t_kiv_err jsonreader_parse_len(t_jsonreader* x, const char* text, t_atom_long length, atom* result)
{
    if (!x || !text || !result || length < 0)
        return -1;
    size_t size = static_cast<size_t>(length);
    // Accepts a length that counts the terminator: "{}" given with length 3 is parsed as 2 bytes.
    // Just one trailing zero is dropped.
    if (size > 0 && text[size - 1] == 0)
        --size;
    // Every failure becomes -1; what went wrong stays in the reader's state, where
    // jsonreader_errorstring finds it.
    return parse_text(x, text, size, result) == 0 ? 0 : -1;
}

// Turns the state and top mode left by the last parse into words. States from 0 up tell what was
// being read when the parse stopped, negative ones which action failed. snprintf cuts the text to
// size and terminates it.
void jsonreader_statestring(t_jsonreader* x, char* buf, t_atom_long size)
{
    if (!x || !buf || size <= 0)
        return;
    const size_t n = static_cast<size_t>(size);
    const int32_t top = x->top_mode;
    const int32_t state = x->state;
    const char* text = nullptr;
    switch (state) {
    case 0: text = "parsing object, possible missing initial '{' character"; break;
    case 1: text = "parsing object"; break;
    case 2: text = "parsing array"; break;
    case 3:
    case 4:
        // Keys and string values share these states; the top mode tells them apart.
        text = top == mode_key ? "parsing key, possible missing quote" : "parsing string, possible missing quote";
        break;
    case 5: case 6: case 7: case 8: text = "parsing unicode escape"; break;
    case 9:
        if (top == mode_dictvalue) {
            // Texts that name the key are formatted here and return at once; the fixed ones are
            // copied out after the switch.
            std::snprintf(buf, n, "',' or '}' character expected after value for key '%s'", key_name(x));
            return;
        }
        text = top == mode_array ? "',' or ']' character expected in array" : "',' or ']' or '}' character expected";
        break;
    case 10: case 11: case 12: case 13: case 14: case 15: case 16: text = "parsing boolean"; break;
    case 17: case 18: case 19: text = "parsing null"; break;
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: text = "parsing number"; break;
    case 27:
        text = top == mode_dictvalue || top == mode_key ? "':' character expected after key" : "':' character expected";
        break;
    case 28:
        if (top == mode_dictvalue) {
            std::snprintf(buf, n, "value expected for key '%s'", key_name(x));
            return;
        }
        text = top == mode_array ? "value expected in array, possible extra comma or missing ']'"
                                 : "value expected, possible extra comma";
        break;
    case 29: text = "key expected, possible extra comma or missing '}'"; break;
    case kiv::json::kTooDeep:
        std::snprintf(buf, n, "nested too deeply (more than %zu levels)", kiv::json::kMaxNesting);
        return;
    case -9: text = "'}' character unexpected (empty)"; break;
    case -8: text = "'{' character unexpected"; break;
    case -7: text = "'}' character unexpected"; break;
    case -6: text = "'[' character unexpected"; break;
    case -5: text = "']' character unexpected"; break;
    case -4: text = "'\"' character unexpected"; break;
    case -3: text = "',' character unexpected"; break;
    case -2: text = "':' character unexpected"; break;
    case -1:
        if (top == mode_dictvalue)
            std::snprintf(buf, n, "syntax error in value for key '%s'", key_name(x));
        else
            std::snprintf(buf, n, "syntax error in %s", mode_name(top));
        return;
    default:
        std::snprintf(buf, n, "state=%d", static_cast<int>(state));
        return;
    }
    std::snprintf(buf, n, "%s", text);
}

t_kiv_err jsonreader_errorstring(t_jsonreader* x, const char* text, char* buf)
{
    if (!x || !buf)
        return -1;
    if (x->result == 0) {
        std::snprintf(buf, kErrorSize, "error: none");
        return 0;
    }
    char state[kErrorSize];
    jsonreader_statestring(x, state, sizeof state);
    std::string full = state;
    full += ": line=" + std::to_string(x->line) + ", char=" + std::to_string(x->column) + ", text='..." +
            excerpt(x, text) + "'";
    // Leaves room for the zero: a 300-byte message is cut to 255 bytes, and the copy below then
    // writes exactly 256. A cut loses the end of the excerpt and its closing quote.
    if (full.size() >= kErrorSize)
        full.resize(kErrorSize - 1);
    std::memcpy(buf, full.c_str(), full.size() + 1);
    return 0;
}

// Returns the position just past the brace that closes the first one, or null when text does not
// start with '{' or ends too soon. Only braces and strings are tracked, so the syntax between them
// is not checked: {"a":"}"} is skipped whole, as its inner brace lies in a string.
const char* json_skipobject(const char* text)
{
    if (!text || *text != '{')
        return nullptr;
    long depth = 0;
    bool in_string = false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped byte so that \" does not close the string. Without the test
                // for the end, the two steps would pass the terminator.
                if (!p[1])
                    return nullptr;
                ++p;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return p + 1;
        }
    }
    return nullptr;
}

namespace {

// Parses text with a new reader; the parsed dictionary, else null (anything else is freed).
t_dictionary* parse_dictionary(const char* text, t_kiv_err* result)
{
    *result = -1;
    if (!text)
        return nullptr;
    t_jsonreader* reader = jsonreader_new();
    if (!reader)
        return nullptr;
    atom a{};
    *result = jsonreader_parse(reader, text, &a);
    freeobject(reader);
    if (*result != 0)
        return nullptr;
    void* o = a.a_type == atomtype_object ? a.a_w.w_obj : nullptr;
    // Valid JSON of another kind, such as an array, is freed and gives null while the result stays
    // 0, so callers must test the pointer.
    if (o && object_class(o) == kiv::data::dictionary_class())
        return static_cast<t_dictionary*>(o);
    if (o)
        freeobject(o);
    return nullptr;
}

}  // namespace

t_dictionary* dictionary_fromjson(const char* text)
{
    t_kiv_err result = 0;
    return parse_dictionary(text, &result);
}

t_kiv_err dictionary_deserializeblob(t_dictionary* d, t_atom_long length, const char* text)
{
    (void)length;
    if (!d)
        return -1;
    t_kiv_err result = 0;
    t_dictionary* parsed = parse_dictionary(text, &result);
    if (!parsed)
        return result;
    // Parsing is finished before the lock is taken, so d is locked just for the exchange, and text
    // that yields no dictionary leaves its entries untouched.
    dictionary_transaction_lock(d);
    kiv::data::swap_storage(d, parsed);
    // Now holding d's old values: freed once d's lock is released, or when d's readers end.
    const bool waits = kiv::data::defer_free(d, parsed);
    dictionary_transaction_unlock(d);
    // When defer_free has taken over the old values, freeing them here as well would free them
    // twice.
    if (!waits)
        freeobject(parsed);
    return result;
}
