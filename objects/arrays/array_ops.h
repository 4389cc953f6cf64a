// Set-up of the array operator classes, one function per class (with its aliases).
#pragma once

namespace kiv::objects::arrays {

void concat_init();
void rotate_init();
void reverse_init();
void length_init();
void split_init();
void iter_init();
void tolist_init();
void thin_init();
void indexof_init();
void compare_init();
void index_init();
void shuffle_init();
void subarray_init();
void remove_init();
void union_init();
void indexmap_init();
void sort_init();
void filter_init();
void some_init();
void map_init();
void wrap_init();
void push_init();
void stream_init();
void buffer_init();
void flatten_init();
void routepass_init();
void group_init();
void insert_init();

}  // namespace kiv::objects::arrays

extern "C" {

// Every array operator class, in registration order (after the array box).
void array_internals_init(void);

}  // extern "C"
