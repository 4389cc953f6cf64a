// The JSON text of patcher files written by the program tests: boxes, cords and the patcher.
#pragma once

#include <string>

namespace kiv::test {

inline std::string box_json(const std::string& id, const std::string& cls, const std::string& text, int y,
                            const std::string& extra = "")
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": ")" + cls + R"(", "text": ")" + text +
           R"(", "patching_rect": [20.0, )" + std::to_string(y) + R"(, 120.0, 22.0])" + extra + "}}";
}

inline std::string cord_json(const std::string& from, int outlet, const std::string& to)
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" + to +
           R"(", 0]}})";
}

inline std::string patcher_json(const std::string& boxes, const std::string& lines)
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" + boxes +
           R"(], "lines": [)" + lines + "]}}";
}

}  // namespace kiv::test
