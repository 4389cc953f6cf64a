// The first day of the week of the user's locale.
#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kiv/fileops.h"

namespace {

// The locale the user asked for times in: LC_ALL, LC_TIME, then LANG ("de_DE.UTF-8" ->
// "de_DE"); empty when none is set.
std::string time_locale()
{
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            std::string s = v;
            s = s.substr(0, s.find_first_of(".@"));
            return s == "C" || s == "POSIX" ? "en_US" : s;
        }
    }
    return {};
}

}  // namespace

extern "C" long cocoa_utils_getfirstweekday(void)
{
    const std::string name = time_locale();
    const icu::Locale locale = name.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(name.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(locale, status));
    if (U_FAILURE(status) || !cal)
        return 1;
    const long day = static_cast<long>(cal->getFirstDayOfWeek(status));
    return U_FAILURE(status) || day < 1 || day > 7 ? 1 : day;
}
