// Reordering a dictionary's entries in place.
#include "dictionary/dictionary_internal.h"

t_kiv_err dictionary_sortentries(t_dictionary* d, t_cmpfn cmp)
{
    if (!d || !cmp)
        return -1;
    kiv::data::dict_lock lk(d);
    // The table and the key index map keys to entries and do not depend on the list's order.
    // Past the threshold the table is made first: made later, it would take the sorted order.
    if (d->table_due)
        kiv::data::dictionary_table(d);
    linklist_sort(d->entries, cmp);
    return 0;
}
