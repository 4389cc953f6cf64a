/*
 * Reduces one platform drag offer to a DragData of file names or text and hands it to a callback.
 * An offer passes through send_drag_callback to drag_data_from, which takes a single source from
 * it; a URL is further decoded and split by from_url, and a colour becomes text. No state is kept
 * between calls.
 */
#include "kiv/dragdata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace kiv::toolkit {
namespace {

constexpr std::string_view kBrowserFilePrefix = "browserfile:";

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes %XX escapes; a malformed escape stays as it is.
std::string percent_decoded(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at its end is copied as it is, while "%41"
        // becomes "A".
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_digit(s[i + 1]);
            const int lo = hex_digit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

uint32_t component_byte(double v)
{
    if (!(v > 0))  // NaN too
        return 0;
    // Truncates and does not round: 0.5 gives 127.5 and so 127, and values above 1 stop at 255.
    return static_cast<uint32_t>(std::min(v * 255.0, 255.0));
}

DragData from_url(const std::string& url)
{
    DragData data;
    const std::string decoded = percent_decoded(url);
    std::string_view rest = decoded;
    // Each decoded line is one item. Files add up, while a later text line replaces an earlier
    // one.
    for (;;) {
        const size_t end = rest.find('\n');
        const std::string_view item = rest.substr(0, end);
        if (item.starts_with(kBrowserFilePrefix)) {
            const std::string_view path = item.substr(kBrowserFilePrefix.size());
            // A decoded NUL would cut the name short wherever it is used as a path.
            if (!path.empty() && path.find('\0') == std::string_view::npos)
                data.files.emplace_back(path);
        } else if (!item.empty()) {
            data.text = item;
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return data;
}

}  // namespace

std::string drag_color_text(const std::array<double, 4>& rgba)
{
    // Packs alpha first: red 1, green 0.5, blue 0, alpha 1 gives "color: ffff7f00". Leading zeros
    // are not written, so with alpha 0 the same colour reads "color: ff7f00".
    const uint32_t argb = component_byte(rgba[3]) << 24 | component_byte(rgba[0]) << 16 |
                          component_byte(rgba[1]) << 8 | component_byte(rgba[2]);
    char text[24];
    std::snprintf(text, sizeof text, "color: %x", static_cast<unsigned>(argb));
    return text;
}

// The order of the tests is the priority, and sources are not merged. A URL that is present but
// yields nothing still hides a colour.
std::optional<DragData> drag_data_from(const DragOffer& offer)
{
    if (!offer.file_names.empty())
        return DragData{offer.file_names, {}};
    if (!offer.file_promises.empty())
        return DragData{offer.file_promises, {}};
    if (offer.url)
        return from_url(*offer.url);
    if (offer.color)
        return DragData{{}, drag_color_text(*offer.color)};
    return std::nullopt;
}

// False means that there was nothing to deliver and the callback did not run, or that the callback
// itself refused.
bool send_drag_callback(const DragOffer& offer, const std::function<bool(const DragData&)>& callback)
{
    const auto data = drag_data_from(offer);
    if (!data || (data->files.empty() && data->text.empty()))
        return false;
    return callback(*data);
}

}  // namespace kiv::toolkit
