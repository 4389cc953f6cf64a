// Patcher files for the program's tests, written from box texts and cords.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace kiv::test {

// Builds a patcher file as one string and writes it in one go. Every box text becomes a newobj
// box, 30 units below the one before it, and every cord becomes a patchline. The from and to of a
// cord are indexes into the list of boxes, counted from 0, so they must name boxes of the same
// call.
struct Cord {
    int from;
    int outlet;
    int to;
    int inlet;
};

inline std::string json_text(const std::string& s)
{
    std::string out = "\"";
    for (const char c : s) {
        // Only quotes and backslashes are escaped, so a text must hold no line breaks or other
        // control characters if the file is to stay valid JSON.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Box n (from 0) gets the id "obj-n".
inline void write_patcher(const std::string& file, const std::vector<std::string>& boxes, const std::vector<Cord>& cords)
{
    std::string text = "{\"patcher\": {\"fileversion\": 1, \"rect\": [0, 0, 640, 480], \"boxes\": [";
    for (size_t i = 0; i < boxes.size(); ++i)
        text += std::string(i ? "," : "") + "{\"box\": {\"id\": \"obj-" + std::to_string(i) +
                "\", \"kivclass\": \"newobj\", \"patching_rect\": [20, " + std::to_string(20 + 30 * i) +
                ", 100, 22], \"text\": " + json_text(boxes[i]) + "}}";
    text += "], \"lines\": [";
    for (size_t i = 0; i < cords.size(); ++i)
        text += std::string(i ? "," : "") + "{\"patchline\": {\"source\": [\"obj-" + std::to_string(cords[i].from) +
                "\", " + std::to_string(cords[i].outlet) + "], \"destination\": [\"obj-" +
                std::to_string(cords[i].to) + "\", " + std::to_string(cords[i].inlet) + "]}}";
    text += "]}}";
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace kiv::test
