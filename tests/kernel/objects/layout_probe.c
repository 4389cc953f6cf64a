/* Compiled as C11 against the plug-in interface. */
#include "layout_probe.h"

#include "kiv/kernel.h"

/* Gives C++ tests a view of the object layer as a C compiler sees it. One function measures
   structure sizes and field offsets into a record the caller owns. The rest builds a small class
   on the first c_probe_new call and hands out its objects, whose methods show whether arguments
   and results survive a call made by selector. */
void kiv_layout_probe(struct kiv_layout* out)
{
    out->object_size = sizeof(struct object);
    out->object_tiny_size = sizeof(object_tiny);
    out->object_offsets[0] = offsetof(struct object, message_list);
    out->object_offsets[1] = offsetof(struct object, magic);
    out->object_offsets[2] = offsetof(struct object, inlets);
    out->object_offsets[3] = offsetof(struct object, outlets);
    out->atom_size = sizeof(atom);
    out->atom_word_offset = offsetof(atom, a_w);
    out->messlist_size = sizeof(messlist);
    out->messlist_offsets[0] = offsetof(messlist, selector);
    out->messlist_offsets[1] = offsetof(messlist, method);
    out->messlist_offsets[2] = offsetof(messlist, types);
    out->method_object_size = sizeof(method_object);
    out->class_size = sizeof(kivclass);
    /* The index order is a contract with the layout test, which compares entry by entry, so a
       field added in the middle shifts every later index in both places. */
    out->class_offsets[0] = offsetof(kivclass, name);
    out->class_offsets[1] = offsetof(kivclass, reserved);
    out->class_offsets[2] = offsetof(kivclass, free_method);
    out->class_offsets[3] = offsetof(kivclass, instance_size);
    out->class_offsets[4] = offsetof(kivclass, tiny);
    out->class_offsets[5] = offsetof(kivclass, no_leftmost_inlet);
    out->class_offsets[6] = offsetof(kivclass, file_name);
    out->class_offsets[7] = offsetof(kivclass, constructor);
    out->class_offsets[8] = offsetof(kivclass, menu_method);
    out->class_offsets[9] = offsetof(kivclass, flags);
    out->class_offsets[10] = offsetof(kivclass, message_count);
    out->class_offsets[11] = offsetof(kivclass, message_list);
    out->class_offsets[12] = offsetof(kivclass, attributes);
    out->class_offsets[13] = offsetof(kivclass, extra);
    out->class_offsets[14] = offsetof(kivclass, obex_offset);
    out->class_offsets[15] = offsetof(kivclass, method_table);
    out->class_offsets[16] = offsetof(kivclass, attr_get_cache);
    out->class_offsets[17] = offsetof(kivclass, attr_gettarget_cache);
    out->class_offsets[18] = offsetof(kivclass, attr_getnames_cache);
    out->class_offsets[19] = offsetof(kivclass, superclass);
}

/* The object header has to come first, because the kernel and these methods use the same pointer
   for both views. */
typedef struct _probe {
    struct object ob;
    t_atom_long last;
} t_probe;

static kivclass* s_probe_class;

static void* probe_mix(t_probe* x, t_atom_long a, t_atom_long b, t_atom_long c, t_atom_long d, t_atom_long e,
                       t_atom_long f, t_atom_long g, t_atom_long h)
{
    /* The weights are powers of two, so arguments of 0 or 1 each own one bit. Eight ones give 255,
       and losing only the third would give 251. */
    x->last = a + 2 * b + 4 * c + 8 * d + 16 * e + 32 * f + 64 * g + 128 * h;
    /* The number itself travels in the pointer-sized result; the caller casts it back and must not
       dereference it. */
    return (void*)x->last;
}

static void* probe_name(t_probe* x)
{
    return object_classname(x);
}

void* c_probe_new(void)
{
    /* Guards the one-time registration; later calls only allocate. */
    if (!s_probe_class) {
        s_probe_class = class_new("cprobe", (method)c_probe_new, NULL, sizeof(t_probe), NULL, 0);
        class_addmethod(s_probe_class, (method)probe_mix, "mix", atomtype_cant, 0);
        class_addmethod(s_probe_class, (method)probe_name, "name", atomtype_cant, 0);
        class_register(gensym("nobox"), s_probe_class);
    }
    return object_alloc(s_probe_class);
}
