// The search-language text of a chooser's file database query.
#include "chooser/chooser_query_text.h"

#include <cstring>

namespace kiv::controls::chooser {
namespace {

constexpr size_t kMaxQuery = 2048;

std::string query_value(const char* v)
{
    if (std::strpbrk(v, " \t\r\n\"\\:") == nullptr)
        return v;
    std::string out = "\"";
    for (const char* p = v; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + "\"";
}

}  // namespace

std::string file_query(const char* field, const char* value, bool factory)
{
    std::string text = std::string(field) + ":" + query_value(value ? value : "");
    if (factory)
        text += " factory:true";
    // A query cut at the limit would end inside its value: it is not run then.
    return text.size() < kMaxQuery ? text : std::string();
}

}  // namespace kiv::controls::chooser
