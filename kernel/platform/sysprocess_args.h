// Splitting a launch's argument string into words.
#pragma once

#include <string>
#include <vector>

namespace kiv::sysprocess {

// The words of the string: blanks split them; a blank after a backslash does not split and
// loses the backslash; double quotes keep their text as one word (text of the word before
// an opening quote is dropped); an unclosed quote runs to the end. At most max words:
// when more would follow, the error is posted and the words so far are kept.
std::vector<std::string> split_arguments(const char* text, size_t max);

}  // namespace kiv::sysprocess
