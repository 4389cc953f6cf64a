// The state of one compilation: the text cursor, the tokens and the word texts. Each
// compilation has its own, so compilations may run on several threads at once.
#pragma once

#include <string>
#include <vector>

#include "expr/ex_node.h"

namespace kiv::expr {

struct Compilation {
    t_expr* x = nullptr;
    const char* text = nullptr;    // start of the expression text
    const char* cursor = nullptr;  // lexer position
    std::vector<ex_ex> tokens;     // ended by an ET_END token
    std::vector<std::string> words;

    // Lexes the whole text into tokens; false on an error (posted).
    bool lex();
    // Matches brackets and resolves words and minus signs; false on an error (posted).
    bool match();
    // Parses tokens[begin, end) into out in prefix order; false on an error (posted).
    // counter is non-null inside function arguments and counts the commas.
    bool parse(size_t begin, size_t end, std::vector<ex_ex>& out, long* counter);

private:
    bool next_token(ex_ex& token);
    bool number(ex_ex& token);
    bool variable(ex_ex& token);
    bool quoted(ex_ex& token);
    size_t match_group(size_t begin, long closer, bool& ok);
    size_t item_end(size_t i, size_t end, bool& ok);
    bool parse_item(size_t begin, size_t end, std::vector<ex_ex>& out, long* counter);
    void print_from(size_t i) const;
};

}  // namespace kiv::expr
