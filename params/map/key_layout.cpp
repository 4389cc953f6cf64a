// The character each virtual key code of a mapping's key name produces without modifiers.
// Key names in stored mappings use one fixed code space (codes 0 to 127 of a US keyboard), so
// files stay readable wherever they are loaded; the characters are those of that layout.
#include <array>
#include <unordered_map>

#include "map/source_names.h"

namespace kiv::params {
namespace {

constexpr int kCodes = 128;

// Unlisted codes produce no character.
const std::array<char32_t, kCodes>& layout()
{
    static const std::array<char32_t, kCodes> table = [] {
        std::array<char32_t, kCodes> t{};
        const struct {
            int code;
            char32_t c;
        } keys[] = {
            {0, 'a'},   {1, 's'},   {2, 'd'},   {3, 'f'},   {4, 'h'},   {5, 'g'},   {6, 'z'},   {7, 'x'},
            {8, 'c'},   {9, 'v'},   {11, 'b'},  {12, 'q'},  {13, 'w'},  {14, 'e'},  {15, 'r'},  {16, 'y'},
            {17, 't'},  {18, '1'},  {19, '2'},  {20, '3'},  {21, '4'},  {22, '6'},  {23, '5'},  {24, '='},
            {25, '9'},  {26, '7'},  {27, '-'},  {28, '8'},  {29, '0'},  {30, ']'},  {31, 'o'},  {32, 'u'},
            {33, '['},  {34, 'i'},  {35, 'p'},  {36, '\r'}, {37, 'l'},  {38, 'j'},  {39, '\''}, {40, 'k'},
            {41, ';'},  {42, '\\'}, {43, ','},  {44, '/'},  {45, 'n'},  {46, 'm'},  {47, '.'},  {48, '\t'},
            {49, ' '},  {50, '`'},  {51, 127},  {53, 27},   {65, '.'},  {67, '*'},  {69, '+'},  {75, '/'},
            {76, 3},    {78, '-'},  {81, '='},  {82, '0'},  {83, '1'},  {84, '2'},  {85, '3'},  {86, '4'},
            {87, '5'},  {88, '6'},  {89, '7'},  {91, '8'},  {92, '9'},  {123, 28}, {124, 29}, {125, 31},
            {126, 30},
        };
        for (const auto& k : keys)
            t[static_cast<size_t>(k.code)] = k.c;
        return t;
    }();
    return table;
}

// The first (lowest) code producing each character: the main block before the number pad.
const std::unordered_map<char32_t, long>& reverse_layout()
{
    static const std::unordered_map<char32_t, long> table = [] {
        std::unordered_map<char32_t, long> t;
        for (int code = 0; code < kCodes; ++code)
            if (const char32_t c = layout()[static_cast<size_t>(code)])
                t.emplace(c, code);
        return t;
    }();
    return table;
}

}  // namespace

char32_t key_layout_character(long code)
{
    return code >= 0 && code < kCodes ? layout()[static_cast<size_t>(code)] : 0;
}

long key_layout_code(char32_t c)
{
    const auto& t = reverse_layout();
    const auto it = t.find(c);
    return it == t.end() ? -1 : it->second;
}

}  // namespace kiv::params
