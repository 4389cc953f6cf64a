// The texts of the Conflicts window.
#include "conflicts/conflicts_text.h"

#include <cstdio>
#include <cstring>

#include "kiv/strutil.h"
#include "kiv/systime.h"
#include "kiv/translate.h"

namespace kiv::app::conflicts {
namespace {

// Turns a collective's conflicting entries into display text, holding no state between calls. The
// lines of the conflict list are built from the filtered entries, a date and size for each side,
// and a translated format. The other functions word the merge choice and convert it to and from
// its place in the menu, so the menu's order and the two conversions must change together.
constexpr t_fourcc kExternalType = 0x694c6158;  // 'iLaX'

std::string arrowed(const char* arrow_format, const std::string& text)
{
    char out[512];
    // Longer results are cut at 511 bytes. The format must hold exactly one %s.
    std::snprintf(out, sizeof out, arrow_format, text.c_str());
    return out;
}

// Room for a translated format filled with texts of these lengths.
size_t room(const char* format, size_t texts)
{
    // The sprintf_tr calls on these buffers pass no size, so the space must suffice beforehand.
    // Adding both format lengths covers a translation longer or shorter than the original, and the
    // 64 spare bytes hold the closing null and a number.
    return std::strlen(str_tr(format)) + std::strlen(format) + texts + 64;
}

}  // namespace

// Keeps the collective's order, which also sets the numbering in conflict_lines. The entries still
// belong to the collective; a null one gives an empty result.
std::vector<t_xpcentry*> conflicting_entries(t_xpcoll* coll)
{
    std::vector<t_xpcentry*> out;
    long count = 0;
    t_xpcentry** entries = coll ? xpcoll_getentries(coll, &count) : nullptr;
    for (long i = 0; entries && i < count; ++i)
        if (xpcentry_isconflict(entries[i]))
            out.push_back(entries[i]);
    return out;
}

// Division rounds down: 1536 gives " - 1 KB", and 1048576 is the first size shown in MB. The
// leading dash joins the text to the date before it.
std::string size_text(int64_t size)
{
    char out[128];
    if (size <= 1023)
        sprintf_tr(out, " - %ld bytes", static_cast<long>(size));
    else if (size <= 1048575)
        sprintf_tr(out, " - %ld KB", static_cast<long>(size / 1024));
    else
        sprintf_tr(out, " - %ld MB", static_cast<long>(size / 1048576));
    return out;
}

std::string version_text(const t_xpcentry* e, bool disk)
{
    // The flag disk selects date and size together, so the two always describe the same side.
    if (!e)
        return {};
    t_datetime dt{};
    systime_secondstodate(disk ? e->diskmoddate : e->moddate, &dt);
    char date[256];
    sysdateformat_formatdatetime(&dt, SYSDATEFORMAT_RELATIVE, 0, date, sizeof date);
    std::string text = date;
    // Entries of this type show only their date.
    if (e->type != kExternalType)
        text += size_text(disk ? e->disksize : static_cast<int64_t>(e->size));
    return text;
}

std::string action_text(long mergeaction)
{
    if (mergeaction == XPCOLL_MERGE_USECOLLECTIVE)
        return arrowed("← %s", str_tr("Use Device Version"));
    if (mergeaction == XPCOLL_MERGE_USEDISK)
        return arrowed("%s →", str_tr("Use Disk Version"));
    return str_tr("Choose...");
}

std::vector<std::string> action_menu(const t_xpcentry* e)
{
    // With a device date of 200 and a disk date of 100, the items read "Use (Newer) Device
    // Version" and "Use (Older) Disk Version".
    const bool device_newer = e && e->moddate > e->diskmoddate;
    const bool disk_newer = e && e->diskmoddate > e->moddate;
    const char* device_word = str_tr(device_newer ? "Newer" : "Older");
    const char* disk_word = str_tr(disk_newer ? "Newer" : "Older");
    std::vector<char> device(room("Use (%s) Device Version", std::strlen(device_word)));
    std::vector<char> disk(room("Use (%s) Disk Version", std::strlen(disk_word)));
    sprintf_tr(device.data(), "Use (%s) Device Version", device_word);
    sprintf_tr(disk.data(), "Use (%s) Disk Version", disk_word);
    // The positions 0, 1 and 2 are the values that action_value and action_of_value work with.
    return {str_tr("No Action"), arrowed("← %s", device.data()), arrowed("%s →", disk.data())};
}

long action_value(long mergeaction)
{
    return mergeaction == XPCOLL_MERGE_USECOLLECTIVE ? 1 : mergeaction == XPCOLL_MERGE_USEDISK ? 2 : 0;
}

// The inverse of action_value for both choices; any value other than 1 or 2 becomes 0.
long action_of_value(long value)
{
    return value == 1 ? XPCOLL_MERGE_USECOLLECTIVE : value == 2 ? XPCOLL_MERGE_USEDISK : 0;
}

// Tests against the two choices rather than for 0, so an unknown action also counts as open.
bool action_unresolved(long mergeaction)
{
    return mergeaction != XPCOLL_MERGE_USECOLLECTIVE && mergeaction != XPCOLL_MERGE_USEDISK;
}

std::vector<std::string> conflict_lines(t_xpcoll* coll)
{
    std::vector<std::string> lines;
    long i = 0;
    for (t_xpcentry* e : conflicting_entries(coll)) {
        // An entry without a file name is shown by its key, and one with neither by empty text.
        const std::string name = e->filename ? e->filename->name : (e->key ? e->key->name : "");
        const std::string device = version_text(e, false);
        const std::string disk = version_text(e, true);
        // This text only measures the room; the call below repeats it, and both must stay the
        // same.
        const char* format = "conflict %ld: %s: device (%s), disk (%s)";
        std::vector<char> line(room(format, name.size() + device.size() + disk.size()));
        sprintf_tr(line.data(), "conflict %ld: %s: device (%s), disk (%s)", ++i, name.c_str(), device.c_str(),
                   disk.c_str());
        lines.emplace_back(line.data());
    }
    return lines;
}

}  // namespace kiv::app::conflicts
