/* What a plain-C external sees of the object layer: sizes and offsets measured in C, and a
   class built from C. */
#ifndef KIV_TEST_LAYOUT_PROBE_H
#define KIV_TEST_LAYOUT_PROBE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct kiv_layout {
    size_t object_size;
    size_t object_tiny_size;
    size_t object_offsets[4]; /* message_list, magic, inlets, outlets */
    size_t atom_size;
    size_t atom_word_offset;
    size_t messlist_size;
    size_t messlist_offsets[3]; /* selector, method, types */
    size_t method_object_size;
    size_t class_size;
    size_t class_offsets[20]; /* the class record's fields in order */
};

void kiv_layout_probe(struct kiv_layout* out);

/* A class made in C: "mix" combines eight long arguments, "name" returns the class name. */
void* c_probe_new(void);

#ifdef __cplusplus
}
#endif

#endif
