/*
 * Sorts start-up words into links, host launches, options and files, and cuts a command line into
 * such words. Each word is cleaned first, then tested in that order. A link or a host launch ends
 * the loop, so later words are not looked at; a skipped or unresolved word does not.
 */
#include "shell/process_command_line.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include <juce_core/juce_core.h>

#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "shell/startup_state.h"
#include "kiv/juce_text.h"

namespace kiv::app {
namespace {

constexpr const char* kScheme = "q52kiv://";

std::string trimmed_unquoted(const std::string& arg)
{
    const juce::String t = kiv::utf8_string(arg.c_str()).trim().unquoted();
    return t.toStdString();
}

bool is_host_launch(const std::string& p)
{
    long n = 0;
    char rest = 0;
    // The result is 1 only when nothing follows the number: "jqv_12" gives 1, while "jqv_12x" also
    // fills rest and gives 2.
    return p == "/sms" || std::sscanf(p.c_str(), "jqv_%ld%c", &n, &rest) == 1;
}

// The welcome screen does not exist; opening a file has nothing to cancel.
void kiv_cancelwelcome() {}

void handle_link(const std::string& p)
{
    const juce::URL url(p);
    const juce::String sub = juce::URL::removeEscapeChars(url.getSubPath());
    if (sub.isEmpty()) {
        object_warn(nullptr, "couldn't handle URL \"%s\", missing argument", p.c_str());
        return;
    }
    const juce::String first = sub.upToFirstOccurrenceOf("/", false, false);
    if (auto* kiv = static_cast<object*>(gensym("kiv")->binding))
        object_method(kiv, gensym("deeplink"), gensym(url.getDomain().toRawUTF8()), gensym(first.toRawUTF8()));
}

}  // namespace

void process_command_line(const std::vector<std::string>& parameters,
                          const std::function<bool(const std::string& path)>& open_file)
{
    for (const std::string& raw : parameters) {
        const std::string p = trimmed_unquoted(raw);
        if (p.rfind(kScheme, 0) == 0) {
            handle_link(p);
            return;
        }
        if (is_host_launch(p)) {
            g_kiv_arvostartup = 1;
            return;
        }
        // "-psn_N_N", the system's process serial number, is one of these.
        if (!p.empty() && p[0] == '-')
            continue;
        // The absolute form serves only the check below; open_file gets the word as typed. With
        // ec, a failure is reported here instead of thrown.
        std::error_code ec;
        const std::string absolute = p.empty() ? p : std::filesystem::absolute(p, ec).string();
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        if (p.empty() || ec || path_frompathname(absolute.c_str(), &path, name) != 0) {
            cpost("Kiv: unable to open %s\n", p.c_str());
            continue;
        }
        if (open_file && open_file(p))
            kiv_cancelwelcome();
    }
}

std::vector<std::string> split_command_line(const std::string& text)
{
    juce::StringArray tokens;
    // Quotes stay on their token and come off later in trimmed_unquoted. Repeated blanks yield
    // empty tokens, dropped next.
    tokens.addTokens(kiv::utf8_string(text.c_str()), " ", "\"");
    tokens.removeEmptyStrings();
    std::vector<std::string> out;
    for (const auto& t : tokens)
        out.push_back(t.toStdString());
    return out;
}

}  // namespace kiv::app
