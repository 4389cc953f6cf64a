// The file panels' pure parts: patterns from a file-type list, the open panel's filter, the save
// panel's format table and the entry a chosen file name resolves to.
#ifndef KIV_TOOLKIT_FILEPANEL_FORMATS_H
#define KIV_TOOLKIT_FILEPANEL_FORMATS_H

#include <string>
#include <vector>

#include "kiv/filetypelist.h"

namespace kiv::toolkit::filepanels {

// One format of the save panel: its extensions (no dot) and the description shown.
struct FormatPair {
    std::vector<std::string> extensions;
    std::string description;
};
using FormatTable = std::vector<FormatPair>;

struct SaveFormats {
    FormatTable table;
    // Any name is allowed and no extension is applied.
    bool generic = false;
};

// The text in the composed normal form (NFC).
std::string composed(const std::string& text);
// "*.a,*.b,...": each suffix entry, and each suffix registered for each type entry, in order.
std::string typelist_patterns(const t_filetypelist* list);
// Split at commas, colons and semicolons, trimmed, empty ones dropped.
std::vector<std::string> split_patterns(const std::string& text);
// Whether the open panel lists the item at this full path.
bool should_show(const std::vector<std::string>& patterns, const std::string& path);

// Appends the extension to the pair of that description (a new pair when none), and maps the
// extension to a copy of the entry in the program-wide extension table.
void add_type_mapping(FormatTable& table, const std::string& extension, const std::string& description,
                      const t_filetypelist_entry& entry);
// "Description (*.a, *.b)" for every pair.
void complete_descriptions(FormatTable& table);
// The formats of a save panel for the list and the default name (may be null).
SaveFormats save_formats(const t_filetypelist* list, const char* default_name);
// The name the panel's name field starts with.
std::string panel_name(const SaveFormats& formats, const char* default_name);
// The list entry a confirmed file's extension (no dot) stands for; kind 0, type 0 for none.
t_filetypelist_entry chosen_entry(const SaveFormats& formats, const t_filetypelist* list, const std::string& extension);
// The extension after the name's last dot, or empty.
std::string extension_of(const std::string& name);
// The pair holding the extension (compared exactly), or -1.
int pair_of_extension(const FormatTable& table, const std::string& extension);
// The name with the pair's first extension added unless it already ends in one of them.
std::string apply_extension(const std::string& name, const FormatPair& pair);

}  // namespace kiv::toolkit::filepanels

#endif
