// The save panel's format table and the entry a confirmed name resolves to.
#include <algorithm>
#include <map>

#include "filepanels/filepanel_formats.h"
#include "kiv/fileformat.h"
#include "kiv/symbol.h"

namespace kiv::toolkit::filepanels {
namespace {

// Turns a file-type list into the save panel's table of formats, and later turns the extension of
// the confirmed name back into a list entry. The save_formats function groups extensions by
// description and records the entry behind each one in a table shared by the whole run, which
// chosen_entry reads after the panel closes. It must therefore run first, and the same SaveFormats
// must be passed on to panel_name and chosen_entry. A list that yields no described extension
// gives a generic result, where names are left as they are.
constexpr size_t kMaxExtensionChars = 64;
constexpr size_t kMaxDefaultNameBytes = 2048;
constexpr t_fourcc kText = 0x54455854;  // 'TEXT'

// Extension to the list entry that brought it into a format table; kept for the whole run.
std::map<std::string, t_filetypelist_entry>& extension_table()
{
    static std::map<std::string, t_filetypelist_entry> table;
    return table;
}

void add_described(FormatTable& table, symbol* suffix, symbol* description, const t_filetypelist_entry& entry)
{
    // Formats without a description are left out, as the popup would have no text to show for
    // them.
    if (suffix == nullptr || description == nullptr || description->name[0] == '\0')
        return;
    // The table keeps extensions without the dot, so ".wav" is stored as "wav".
    const char* extension = suffix->name[0] == '.' ? suffix->name + 1 : suffix->name;
    add_type_mapping(table, extension, description->name, entry);
}

bool is_generic_list(const t_filetypelist* list)
{
    // A missing or empty list, or a single entry of type 0 or 'TEXT', puts no limit on the name. A
    // single suffix entry does.
    if (list == nullptr || list->count == 0)
        return true;
    const t_filetypelist_entry& only = list->entries[0];
    return list->count == 1 && only.kind == FILETYPELIST_ENTRY_TYPE &&
           (only.value.type == 0 || only.value.type == kText);
}

}  // namespace

void add_type_mapping(FormatTable& table, const std::string& extension, const std::string& description,
                      const t_filetypelist_entry& entry)
{
    // Pairs are matched by their bare description, so mappings have to be added before
    // complete_descriptions extends that text. "wav" and "aif" both described as "Audio" end up in
    // one pair.
    auto pair = std::find_if(table.begin(), table.end(),
                             [&description](const FormatPair& p) { return p.description == description; });
    if (pair != table.end())
        pair->extensions.push_back(extension);
    else
        table.push_back({{extension}, description});
    // A later entry with the same extension replaces the earlier one. Storing a copy lets the
    // mapping outlive the caller's list.
    extension_table()[extension] = entry;
}

void complete_descriptions(FormatTable& table)
{
    for (FormatPair& pair : table) {
        std::string list = "(";
        for (size_t i = 0; i < pair.extensions.size(); ++i) {
            list += i == 0 ? "*." : ", *.";
            list += pair.extensions[i].substr(0, kMaxExtensionChars);
        }
        // The text is appended in place, so this runs once per table: "Audio" with wav and aif
        // becomes "Audio (*.wav, *.aif)".
        pair.description += " " + list + ")";
    }
}

SaveFormats save_formats(const t_filetypelist* list, const char* default_name)
{
    SaveFormats formats;
    if (!is_generic_list(list)) {
        const t_atom_long count = std::min<t_atom_long>(list->count, FILETYPELIST_MAX);
        for (t_atom_long i = 0; i < count; ++i) {
            const t_filetypelist_entry& entry = list->entries[i];
            if (entry.kind == FILETYPELIST_ENTRY_SUFFIX) {
                add_described(formats.table, entry.value.suffix, fileformat_suffixtodesc(entry.value.suffix), entry);
                continue;
            }
            symbol* suffixes[64] = {};
            symbol* descriptions[64] = {};
            long n = 0;
            fileformat_typetosuffix_description(entry.value.type, suffixes, descriptions, &n);
            for (long k = 0; k < n; ++k)
                add_described(formats.table, suffixes[k], descriptions[k], entry);
        }
    }
    // Reached for a generic list and also when no entry had a usable description.
    if (formats.table.empty()) {
        formats.generic = true;
        formats.table.push_back({{}, "File (*.*)"});
        return formats;
    }
    const std::string name = default_name ? default_name : "";
    if (formats.table.size() > 1 && name.find('.') != std::string::npos) {
        const int holder = pair_of_extension(formats.table, extension_of(name));
        // The panel starts on the first pair, so the default name's format is moved there: with
        // WAV then AIFF, "take.aif" puts AIFF first. A holder of 0 is already in place and -1
        // means no match.
        if (holder > 0)
            std::swap(formats.table[0], formats.table[size_t(holder)]);
    }
    complete_descriptions(formats.table);
    return formats;
}

std::string panel_name(const SaveFormats& formats, const char* default_name)
{
    std::string name = default_name ? default_name : "";
    if (formats.generic)
        return name;
    name = name.substr(0, kMaxDefaultNameBytes);
    const size_t dot = name.rfind('.');
    // The extension is dropped because apply_extension adds the chosen format's own: "take.1.wav"
    // starts as "take.1" and is confirmed as "take.1.wav".
    return dot == std::string::npos ? name : name.substr(0, dot);
}

t_filetypelist_entry chosen_entry(const SaveFormats& formats, const t_filetypelist* list, const std::string& extension)
{
    t_filetypelist_entry chosen{};
    const size_t searched = formats.generic ? std::min<size_t>(1, formats.table.size()) : formats.table.size();
    for (size_t i = 0; i < searched; ++i) {
        const auto& extensions = formats.table[i].extensions;
        // Only extensions of this panel's formats count, since the shared table also keeps those
        // of earlier panels.
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            continue;
        const auto known = extension_table().find(extension);
        if (known != extension_table().end())
            chosen = known->second;
        break;
    }
    // A generic panel answers with the first entry of the list, whatever the extension is.
    if (formats.generic && list != nullptr && list->count > 0)
        chosen = list->entries[0];
    return chosen;
}

std::string extension_of(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

int pair_of_extension(const FormatTable& table, const std::string& extension)
{
    // When two pairs hold the extension, the earlier one wins.
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& extensions = table[i].extensions;
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            return int(i);
    }
    return -1;
}

std::string apply_extension(const std::string& name, const FormatPair& pair)
{
    if (pair.extensions.empty() || name.empty())
        return name;
    const std::string extension = extension_of(name);
    // For a pair of wav and wave, "mix.wave" is kept, "mix" becomes "mix.wav", and "mix.v2"
    // becomes "mix.v2.wav" because "v2" is not one of its extensions.
    if (std::find(pair.extensions.begin(), pair.extensions.end(), extension) != pair.extensions.end())
        return name;
    return name + "." + pair.extensions.front();
}

}  // namespace kiv::toolkit::filepanels
