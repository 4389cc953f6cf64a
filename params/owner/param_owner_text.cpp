// An owner's parameter values as display text, and display text back to values.
#include <algorithm>
#include <cstring>
#include <string>

#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "owner/param_owner.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

constexpr size_t kTextBlock = 256;

// Copies the text, cut to the block, into a new block at *out, else into the parameter's buffer.
void give_text(t_param_object* p, char** out, const std::string& text)
{
    char* target = p->text_buffer;
    if (out) {
        target = static_cast<char*>(sysmem_newptr(kTextBlock));
        *out = target;
        if (!target)
            return;
    }
    const size_t n = std::min(text.size(), kTextBlock - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_kiv_err object_parameter_string_get(object* x, char** out, double value)
{
    t_param_object* p = param_in_mode(x);
    if (!p)
        return -1;
    give_text(p, out, param_object_parameter_string(p, value));
    return 0;
}

t_kiv_err object_parameter_stringtovalue(object* x, double* out, const char* text)
{
    t_param_object* p = param_in_mode(x);
    if (!p || !text)
        return -1;
    const double v = param_object_parameter_stringtovalue(p, text);
    if (out)
        *out = v;
    return 0;
}

}  // extern "C"
