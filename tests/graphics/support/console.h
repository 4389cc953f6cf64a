// Records the console lines the kernel hands over while in scope.
#pragma once

#include <string>
#include <vector>

#include "objects/app_interfaces.h"

namespace kiv::test {

// The kernel is handed this object's own address, so it can't be copied. Keep one alive at a time:
// the destructor installs null, not the interface that was there before.
class ConsoleLines : public kiv::CoreInterface {
public:
    ConsoleLines() { kiv::set_core_interface(this); }
    ~ConsoleLines() { kiv::set_core_interface(nullptr); }
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    void object_poststring(object*, long, long, const char* text) override { lines.emplace_back(text); }
    bool contains(const std::string& text) const
    {
        // Matches any part of a line, so tests can leave out prefixes.
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

}  // namespace kiv::test
