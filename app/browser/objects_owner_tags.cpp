// Reading the objects owner's tags texts from file database rows.
#include <cctype>
#include <cstring>

#include "browser/objects_owner.h"
#include "kiv/charset.h"
#include "kiv/symbol.h"

namespace kiv::browser {
namespace {

// Splits the comma-separated tags text of one row and adds each tag to the package's map, keyed by
// the form shown to the user.
constexpr size_t kObjectsTagBytes = 256;

}  // namespace

void objectsowner_addtags(ObjectsPackage& package, const char* text)
{
    const char* p = text;
    const size_t plen = std::strlen(package.name->name);
    while (p && *p) {
        char tag[kObjectsTagBytes];
        size_t n = 0;
        while (*p && *p != ',') {
            // A longer tag is cut to what the buffer holds.
            if (n + 1 < sizeof tag)
                tag[n++] = *p;
            ++p;
        }
        tag[n] = 0;
        while (*p && (*p == ',' || charset_isspace(static_cast<unsigned char>(*p))))
            ++p;
        const char* display = tag;
        // A leading package name is dropped for display: in package "Foo", the tag "Foo filter" is
        // shown as "Filter" and kept as "Foo filter".
        if (plen && std::strncmp(tag, package.name->name, plen) == 0) {
            display = tag + plen;
            while (*display == ' ' || *display == '\t')
                ++display;
        }
        // A tag that is empty, or only the package name, adds nothing.
        if (!*display)
            continue;
        std::string shown(display);
        // Capitalising makes "filter" and "Filter" share one key.
        shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
        std::string value(tag);
        value[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        package.tags.emplace(shown, gensym(value.c_str()));
    }
}

}  // namespace kiv::browser
