// Tag sets: the comma-separated tags of a file database row as a dictionary.
#include <string>

#include "database/kivdb.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

extern "C" {

// Makes, fills and frees a set of tags held in a dictionary. A set is either complete or null:
// when the dictionary cannot be made, the block is released again.
t_kivdb_tags* kivdb_tags_new(void)
{
    auto* x = reinterpret_cast<t_kivdb_tags*>(sysmem_newptrclear(sizeof(t_kivdb_tags)));
    if (!x)
        return nullptr;
    x->tags = dictionary_new();
    if (!x->tags) {
        sysmem_freeptr(x);
        return nullptr;
    }
    return x;
}

void kivdb_tags_fromstring(t_kivdb_tags* x, const char* text, char separator)
{
    if (!x || !x->tags || !text)
        return;
    const std::string all(text);
    size_t start = 0;
    // The <= lets the piece after a final separator be looked at; it is empty and gets skipped.
    // With ',' the text "red, blue,,red" adds red and blue: the third piece is empty and the
    // fourth already there, so the first position is kept.
    while (start <= all.size()) {
        size_t end = all.find(separator, start);
        if (end == std::string::npos)
            end = all.size();
        std::string tag = all.substr(start, end - start);
        const size_t first = tag.find_first_not_of(" \t");
        const size_t last = tag.find_last_not_of(" \t");
        tag = first == std::string::npos ? "" : tag.substr(first, last - first + 1);
        if (!tag.empty() && !dictionary_hasentry(x->tags, gensym(tag.c_str())))
            dictionary_appendsym(x->tags, gensym(tag.c_str()), gensym(tag.c_str()));
        start = end + 1;
    }
}

void kivdb_tags_free(t_kivdb_tags* x)
{
    if (!x)
        return;
    if (x->tags)
        object_free(x->tags);
    sysmem_freeptr(x);
}

}  // extern "C"
