/*
 * Takes one token at a time off a code document and answers its type for the editor's colouring.
 * scan_code_token skips blanks and chooses by the next character; numbers go to parse_number,
 * which tries the forms in turn and rewinds after a failure, and identifiers are read whole and
 * handed to the caller's classifier. Nothing is kept between calls: the position is all in the
 * iterator, so a call has to consume something for the next one to get further.
 */
#include "codetokenisers/code_scanner.h"

#include "kiv/code_tokenisers.h"

namespace kiv::controls {

namespace {

using Iterator = juce::CodeDocument::Iterator;
using Lexer = juce::CppTokeniserFunctions;

bool is_digit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }
bool is_octal_digit(juce::juce_wchar c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(juce::juce_wchar c) { return juce::CharacterFunctions::getHexDigitValue(c) >= 0; }

bool skip_if(Iterator& source, juce::juce_wchar c)
{
    if (source.peekNextChar() != c)
        return false;
    source.skip();
    return true;
}

// The count lets the callers insist on at least one digit.
int skip_digits(Iterator& source, bool (*digit)(juce::juce_wchar))
{
    int n = 0;
    while (digit(source.peekNextChar())) {
        source.skip();
        ++n;
    }
    return n;
}

// An integer form ends with at most one suffix letter and no further letter or digit.
bool integer_suffix(Iterator& source)
{
    const juce::juce_wchar c = source.peekNextChar();
    if (c == 'l' || c == 'L' || c == 'u' || c == 'U')
        source.skip();
    return !juce::CharacterFunctions::isLetterOrDigit(source.peekNextChar());
}

// True only when a point, an exponent or an f suffix tells the number from an integer: 1.5, .5,
// 3., 2e-3 and 7f pass, while 12 is left to the integer forms. An exponent without digits, as in
// 1e+, fails.
bool parse_float(Iterator& source)
{
    int digits = skip_digits(source, is_digit);
    const bool point = skip_if(source, '.');
    if (point)
        digits += skip_digits(source, is_digit);
    if (digits == 0)
        return false;
    const juce::juce_wchar e = source.peekNextChar();
    const bool exponent = e == 'e' || e == 'E';
    if (exponent) {
        source.skip();
        if (!skip_if(source, '+'))
            skip_if(source, '-');
        if (skip_digits(source, is_digit) == 0)
            return false;
    }
    const bool suffix = skip_if(source, 'f') || skip_if(source, 'F');
    return point || exponent || suffix;
}

bool parse_hex(Iterator& source)
{
    if (!skip_if(source, '0'))
        return false;
    if (!skip_if(source, 'x') && !skip_if(source, 'X'))
        return false;
    return skip_digits(source, is_hex_digit) > 0 && integer_suffix(source);
}

// Needs a digit after the leading 0, so a lone 0 falls through to the decimal form, and so does
// 089.
bool parse_octal(Iterator& source)
{
    return skip_if(source, '0') && skip_digits(source, is_octal_digit) > 0 && integer_suffix(source);
}

bool parse_decimal(Iterator& source) { return skip_digits(source, is_digit) > 0 && integer_suffix(source); }

// A number at the iterator, without a sign of its own; on failure the iterator stays put.
int parse_number(Iterator& source)
{
    // The iterator is a value, so this copy serves as a bookmark. Each form may stop halfway,
    // hence the rewind before the next one; floats go first because the decimal form would stop at
    // the point of 1.5 and call it an integer.
    const Iterator original(source);
    if (parse_float(source))
        return token_float;
    for (auto* form : {parse_hex, parse_octal, parse_decimal}) {
        source = original;
        if (form(source))
            return token_integer;
    }
    source = original;
    return token_error;
}

int read_identifier(Iterator& source, const IdentifierClassifier& classify)
{
    juce::String identifier;
    while (Lexer::isIdentifierBody(source.peekNextChar()))
        identifier += juce::String::charToString(source.nextChar());
    return classify(identifier);
}

}  // namespace

int scan_code_token(Iterator& source, const IdentifierClassifier& classify)
{
    source.skipWhitespace();
    const juce::juce_wchar c = source.peekNextChar();
    switch (c) {
    case '"':
    case '\'':
        Lexer::skipQuotedString(source);
        return token_string;
    case '(': case ')': case '[': case ']': case '{': case '}':
        source.skip();
        return token_bracket;
    case ',': case ';': case ':':
        source.skip();
        return token_punctuation;
    case '!': case '%': case '*': case '=':
        source.skip();
        skip_if(source, '=');
        return token_operator;
    case '+':
        source.skip();
        if (!skip_if(source, '+'))
            skip_if(source, '=');
        return token_operator;
    case '-': {
        source.skip();
        // A minus directly before a number belongs to it, so -5 is one integer token. After a
        // failure the iterator is back just behind the minus, where -- and -= are looked for.
        const int number = parse_number(source);
        if (number != token_error)
            return number;
        if (!skip_if(source, '-'))
            skip_if(source, '=');
        return token_operator;
    }
    case '.': {
        // .5 is a float, while a point without digits is punctuation.
        const int number = parse_number(source);
        if (number != token_error)
            return number;
        source.skip();
        return token_punctuation;
    }
    case '/':
        source.skip();
        if (source.peekNextChar() == '/') {
            source.skipToEndOfLine();
            return token_comment;
        }
        if (skip_if(source, '*')) {
            Lexer::skipComment(source);
            return token_comment;
        }
        skip_if(source, '=');
        return token_operator;
    case '?': case '~':
        source.skip();
        return token_operator;
    case '<': case '>': case '|': case '&': case '^':
        source.skip();
        // Covers the character alone, followed by =, doubled, and doubled followed by =: <, <=, <<
        // and <<=.
        if (!skip_if(source, '=') && skip_if(source, c))
            skip_if(source, '=');
        return token_operator;
    default:
        break;
    }
    if (is_digit(c)) {
        const int number = parse_number(source);
        // parse_number has rewound, so one character is consumed to move on: 1e+ gives an error
        // for the 1, and the next call starts at the e.
        if (number == token_error)
            source.skip();
        return number;
    }
    if (Lexer::isIdentifierStart(c))
        return read_identifier(source, classify);
    source.skip();
    return token_error;
}

}  // namespace kiv::controls
