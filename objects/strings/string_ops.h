// Set-up of the string operator classes, one function per class (with its aliases).
#pragma once

namespace kiv::objects::strings {

void concat_init();
void rotate_init();
void reverse_init();
void length_init();
void split_init();
void iter_init();
void tosymbol_init();
void toarray_init();
void indexof_init();
void compare_init();
void index_init();
void replace_init();
void substring_init();
void remove_init();
void startswith_init();
void trim_init();
void case_init();
void frombytes_init();
void prepend_init();
void passcmp_init();
void join_init();

}  // namespace kiv::objects::strings

extern "C" {

// Every string operator class, in registration order (after the string box).
void string_internals_init(void);

}  // extern "C"
