// Console lines with their source's name and kind, recorded while a Recorder lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "objects/objects_test_support.h"

namespace kiv::test {

struct Line {
    std::string name;  // "" without a source
    long kind;
    long flags;
    std::string text;
    // Memberwise equality lets a test compare a whole recorded vector with the expected one in a
    // single check.
    bool operator==(const Line&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const Line& l)
{
    return o << "{" << l.name << ", " << l.kind << ", " << l.flags << ", \"" << l.text << "\"}";
}

class Recorder : public kiv::CoreInterface {
public:
    // The destructor installs console() again, not whatever was there before, so Recorders are
    // used one at a time: the end of an inner one would cut off the outer.
    Recorder() { kiv::set_core_interface(this); }
    ~Recorder() { kiv::set_core_interface(&console()); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void object_poststring(object* source, long kind, long flags, const char* text) override
    {
        symbol* name = post_source_name(source);
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back({name ? name->name : "", kind, flags, text});
    }
    std::vector<Line> take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Line> out;
        // Swapping empties the record, so each call returns just the lines posted since the last
        // one.
        out.swap(lines_);
        return out;
    }

private:
    std::mutex lock_;
    std::vector<Line> lines_;
};

}  // namespace kiv::test
