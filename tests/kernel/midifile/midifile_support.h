// Shared by the MIDI file object tests: Standard MIDI File bytes made by hand, and a fixture with
// a fresh object and a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/files/path_test_support.h"
#include "kiv/midifile.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::test {

// Bytes from a list of values.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

inline std::string be32(unsigned v)
{
    return bytes({int(v >> 24 & 0xFF), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
}

// A variable-length quantity.
inline std::string vlq(unsigned v)
{
    std::string out(1, char(v & 0x7F));
    while (v >>= 7)
        out.insert(out.begin(), char(0x80 | (v & 0x7F)));
    return out;
}

// A track chunk around the events (delta times included); an end of track is added.
inline std::string track(const std::string& events)
{
    const std::string body = events + bytes({0, 0xFF, 0x2F, 0});
    return "MTrk" + be32(unsigned(body.size())) + body;
}

// A file of the format with the ticks per quarter note and the track chunks.
inline std::string smf(int format, int division, const std::vector<std::string>& tracks)
{
    std::string out = "MThd" + be32(6) + bytes({0, format, 0, int(tracks.size()), division >> 8, division & 0xFF});
    for (const std::string& t : tracks)
        out += t;
    return out;
}

// A tempo event after the delta time with the microseconds per quarter note.
inline std::string tempo(unsigned delta, int micros)
{
    return vlq(delta) + bytes({0xFF, 0x51, 3, micros >> 16 & 0xFF, micros >> 8 & 0xFF, micros & 0xFF});
}

// A text event after the delta time.
inline std::string text(unsigned delta, const std::string& t)
{
    return vlq(delta) + bytes({0xFF, 0x01, int(t.size())}) + t;
}

// A message after the delta time.
inline std::string message(unsigned delta, std::initializer_list<int> values)
{
    return vlq(delta) + bytes(values);
}

// A file as written: its header and each track's events with their absolute ticks.
struct ReadBack {
    int format = -1;
    int division = 0;
    std::vector<std::vector<std::pair<unsigned, std::string>>> tracks;
};

inline ReadBack read_back(const std::string& f)
{
    ReadBack out;
    auto u8 = [&](size_t i) { return i < f.size() ? unsigned(static_cast<unsigned char>(f[i])) : 0u; };
    auto u32 = [&](size_t i) { return u8(i) << 24 | u8(i + 1) << 16 | u8(i + 2) << 8 | u8(i + 3); };
    if (f.compare(0, 4, "MThd") != 0)
        return out;
    out.format = int(u8(8) << 8 | u8(9));
    const unsigned count = u8(10) << 8 | u8(11);
    out.division = int(u8(12) << 8 | u8(13));
    size_t pos = 14;
    auto read_vlq = [&] {
        unsigned v = 0;
        while (pos < f.size()) {
            const unsigned b = u8(pos++);
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        return v;
    };
    for (unsigned t = 0; t < count && pos + 8 <= f.size(); ++t) {
        const size_t end = pos + 8 + u32(pos + 4);
        pos += 8;
        auto& events = out.tracks.emplace_back();
        unsigned tick = 0;
        unsigned status = 0;
        while (pos < end && pos < f.size()) {
            tick += read_vlq();
            if (u8(pos) >= 0x80)
                status = u8(pos++);
            std::string data(1, char(status));
            size_t n = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (status == 0xFF)
                data += char(u8(pos++));
            if (status == 0xFF || status == 0xF0)
                n = read_vlq();
            data += f.substr(pos, n);
            pos += n;
            events.emplace_back(tick, data);
        }
        pos = end;
    }
    return out;
}

// One event of the object.
struct Event {
    double ms;
    std::string data;
};

class MidiFileTest : public PathFixture {
protected:
    void SetUp() override
    {
        PathFixture::SetUp();
        jmidifile_initclass();
        folder = folder_id(native());
        x = static_cast<t_jmidifile*>(object_new(gensym("nobox"), gensym("jmidifile")));
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override
    {
        object_free(x);
        PathFixture::TearDown();
    }

    // Replaces the object by a new one.
    void fresh()
    {
        object_free(x);
        x = static_cast<t_jmidifile*>(object_new(gensym("nobox"), gensym("jmidifile")));
        ASSERT_NE(x, nullptr);
    }

    // Writes the bytes as the file name and reads it into the object.
    t_kiv_err read_bytes(const std::string& name, const std::string& file)
    {
        write_file(native(name), file);
        return jmidifile_read(x, name.c_str(), folder);
    }

    std::vector<Event> events() const
    {
        std::vector<Event> out;
        t_midifile_event e{};
        for (t_atom_long i = 0; jmidifile_geteventatindex(x, i, &e) == 0; ++i)
            out.push_back({e.time, std::string(reinterpret_cast<const char*>(e.data), size_t(e.size))});
        return out;
    }

    // Adds the bytes at the time; the result of each.
    std::vector<t_atom_long> add(std::initializer_list<int> values, double ms = 0)
    {
        std::vector<t_atom_long> out;
        for (int v : values) {
            const t_midifile_byte b{ms, static_cast<unsigned char>(v)};
            out.push_back(jmidifile_addbyte(x, &b));
        }
        return out;
    }

    t_jmidifile* x = nullptr;
    short folder = 0;
};

}  // namespace kiv::test
