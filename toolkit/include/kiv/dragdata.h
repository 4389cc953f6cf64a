#pragma once
// What a drag onto a patcher window delivers. A window accepts file names, promised files, URLs
// and colours, nothing else (plain text is refused).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiv::toolkit {

// The data a drag offers, one member per type.
struct DragOffer {
    std::vector<std::string> file_names;
    std::vector<std::string> file_promises;
    std::optional<std::string> url;                  // percent-encoded; items on lines of their own
    std::optional<std::array<double, 4>> color;      // red, green, blue, alpha from 0 to 1
    std::optional<std::string> plain_text;           // offered but never accepted
};

// What the window's drag callback is given.
struct DragData {
    std::vector<std::string> files;
    std::string text;
};

// "color: " and 0xAARRGGBB in lower-case hexadecimal; each component times 255, truncated and
// limited to 0..255.
std::string drag_color_text(const std::array<double, 4>& rgba);

// The data of the first accepted type (file names, promised files, URL, colour); none when no
// accepted type is offered.
std::optional<DragData> drag_data_from(const DragOffer& offer);

// Calls `callback` with the drag's data when it has a file or a non-empty text and returns its
// answer; false otherwise, without calling it.
bool send_drag_callback(const DragOffer& offer, const std::function<bool(const DragData&)>& callback);

}  // namespace kiv::toolkit

namespace kiv::toolkit {

// The data types of drags from other applications that windows read, most wanted first: file
// names ("text/uri-list"), a URL ("text/x-moz-url", UTF-16 URL and title) and a colour
// ("application/x-color", four 16-bit components).
extern const char* const kExternalDragTypes[3];

// The offer of one such type's data; empty for another type or short data.
DragOffer drag_offer_from(const std::string& type, const void* data, size_t size);

// Makes every window read drags from other applications through drag_data_from (start-up).
void install_external_drag_reader();

}  // namespace kiv::toolkit
