// Layout of the JSON reader and its scanner's shared parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/class.h"
#include "kiv/json.h"

namespace kiv::json {

// Modes of the stack entries, with the names error texts use (index 0 to 9).
enum stack_mode : int32_t {
    mode_done = 1,
    mode_dictionary = 2,
    mode_key = 3,
    mode_dictvalue = 5,
    mode_array = 9,
};

// Deepest nesting of objects and arrays a parse accepts: values nested deeper could not be
// freed or written without exhausting the thread's stack.
constexpr size_t kMaxNesting = 2000;
// The reader's state after an array or object opened past kMaxNesting.
constexpr int32_t kTooDeep = -10;

struct stack_entry {
    int32_t mode;
    // Index of the entry's first atom in parse_scratch::atoms; the entry owns the atoms up to
    // the next entry's base.
    size_t base;
};

// One opening brace met by the pre-sizing scan: its position, the ':' bytes at its own level
// and the deepest level reached inside it (1 for no nested brace).
struct brace_span {
    size_t position;
    size_t colons;
    size_t depth;
};

// Working storage of a parse, kept by the reader for reuse.
struct parse_scratch {
    std::vector<stack_entry> entries;
    std::vector<atom> atoms;
    std::string token;
    std::vector<brace_span> braces;
    size_t next_brace = 0;
};

// The name of a stack mode ("unknown" for unnamed ones).
const char* mode_name(int32_t mode);

// Parses size bytes of text as jsonreader_parse_len does, building nothing: 0 when that parse
// would give an object. With box_id, also what the "id" of the result's "box" object (or, when
// "box" holds no object, of the result itself) would read as a symbol: null when absent, empty
// or not text.
t_kiv_err check_entry(t_jsonreader* x, const char* text, size_t size, symbol** box_id);

}  // namespace kiv::json

struct _jsonreader {
    object ob;
    // Borrowed for one parse; errorstring reads the caller's copy.
    const char* text;
    t_atom_long size;
    t_atom_long position;
    // A negative value is the action code left by a failure.
    int32_t state;
    symbol* key;
    kiv::json::parse_scratch* scratch;
    t_atom_long result;
    t_atom_long line;
    t_atom_long line_start;
    t_atom_long column;
    // Mode of the top entry when the last parse ended (-1: empty stack).
    int32_t top_mode;
    char escaped;
    // Set once an object nested deeper than ten levels was met: no later object is pre-sized.
    char deep;
};

namespace kiv::json {

// The class "jsonreader", made on first use; null when it cannot be made.
kivclass* jsonreader_class();

// Installs the atom-array layer's JSON functions and the readers of the console's value
// dumps (once).
void install_json_value_functions();

}  // namespace kiv::json
