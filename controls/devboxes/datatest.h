// The data view test boxes: "jdatatest", a fixed table of every kind of client service, and
// "fcb", an editable grid of numbers with its own cell selection.
#pragma once

#include <cstdint>
#include <vector>

#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/linklist.h"

namespace kiv::controls::devboxes {

struct t_jdatatest {
    t_jbox b;
    t_jdataview* dv;
    t_linklist* list;
    void* outlet;
    long rowcounter;  // the last row number given, 3 at creation
};

// State that every jdatatest box shares.
struct DatatestShared {
    static constexpr long kCheckRows = 52;
    unsigned char check[kCheckRows];
    int rowone = 1;
    int rowthree = 0;
    bool editable = false;
    t_jcolumn** sortrecord = nullptr;
};
DatatestShared& datatest_shared();

struct t_fcb {
    t_jbox b;
    t_jdataview* dv;
    void* outlet;
    long rows;
    long columns;
    std::vector<double>* values;        // row-major
    std::vector<unsigned char>* flags;  // selection, row-major
};

// Row objects are the row numbers themselves.
inline long row_number(void* row)
{
    return static_cast<long>(reinterpret_cast<std::intptr_t>(row));
}

inline void* as_row(long n)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(n));
}

// The cell at (row, column), counting from 0; null outside the tables.
double* fcb_value(t_fcb* x, long row, long column);
unsigned char* fcb_flag(t_fcb* x, long row, long column);

void fcb_initclass();

}  // namespace kiv::controls::devboxes
