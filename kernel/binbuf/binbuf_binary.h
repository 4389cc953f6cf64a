// The binary file form of binbufs: the record reader and writer over a tool file, and the
// kernel's no-unlock flag that files of version 3 set.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kiv/binbuf.h"
#include "kiv/toolfile.h"

namespace kiv::binbufs {

// The version the writer stores; readers accept 2 and 3 (3: no-unlock).
inline constexpr long binary_version = 2;
inline constexpr long binary_version_locked = 3;
// Most characters a symbol name read from a file keeps.
inline constexpr long binary_name_max = 4095;

// The kernel's no-unlock flag: set by reading a file of version 3 (patchers loaded from it
// cannot be unlocked); whoever loads resets it.
short nounlock_get();
void nounlock_set(short flag);

// Reads records from a tool file positioned after the header. Symbols read so far are kept
// for the index references of later records.
class BinaryReader {
public:
    explicit BinaryReader(toolfile* t) : t_(t) {}
    // Reads one record into a: 0, or -1 at the end of the data or on a bad record (posted),
    // when a's type is 0. A record cut by the end of the data counts as the end.
    long get_atom(atom* a);

private:
    bool get_value(int size, long* v);
    bool get_symbol(long index, int tag, symbol** s);

    toolfile* t_;
    std::vector<symbol*> symbols_;
};

// Writes records to a tool file; the first distinct symbol gets index 0, the next 1 ...
class BinaryWriter {
public:
    explicit BinaryWriter(toolfile* t) : t_(t) {}
    // Writes the header bytes of a new file.
    void put_header();
    // Writes one atom's record (nothing for an object atom or another type, posted as a
    // bug). False when the symbol index could not be recorded (out of memory).
    bool put_atom(const atom& a);

private:
    // Writes the tag of the kind for a value that fits its low nibble, else the sized tag
    // of the wide kind and the value bytes.
    void put_int32(int small_kind, int wide_kind, int32_t v);

    toolfile* t_;
    std::unordered_map<symbol*, int32_t> index_;
};

// Reads a binary file from the tool file, header first, into the emptied binbuf: 0, 1 on a
// read failure or an older-format file, -1 for a bad header (all posted with name).
short read_binary(binbuf* b, toolfile* t, const char* name);

}  // namespace kiv::binbufs
