/*
 * Passes row pointers through a ring of slots whose indexes the fifo hands out. enqueue serialises
 * the writers with writelock, dequeue leaves ordering against them to the fifo, and rows left at
 * destruction or resize are freed here.
 */
#include "console/postqueue.h"

namespace kiv::app {

Postqueue::Postqueue(int size) : fifo(size), slots(size_t(size), nullptr), slots_count(size) {}

Postqueue::~Postqueue()
{
    for (Postrow* row : dequeue(ready()))
        postrow_free(row);
}

bool Postqueue::enqueue(Postrow* const* rows, int count)
{
    const juce::ScopedLock hold(writelock);
    int copied = 0;
    {
        // The fifo keeps one slot free, so 8 slots hold at most 7 rows; the inner scope ends the
        // write.
        const auto write = fifo.write(count);
        write.forEach([&](int index) { slots[size_t(index)] = rows[copied++]; });
    }
    return copied == count;
}

std::vector<Postrow*> Postqueue::dequeue(int limit)
{
    std::vector<Postrow*> out;
    if (limit <= 0)
        return out;
    const auto read = fifo.read(limit);
    out.reserve(size_t(read.blockSize1 + read.blockSize2));
    read.forEach([&](int index) { out.push_back(slots[size_t(index)]); });
    return out;
}

void Postqueue::resize(int size)
{
    const juce::ScopedLock hold(writelock);
    if (size == slots_count)
        return;
    for (Postrow* row : dequeue(ready()))
        postrow_free(row);
    fifo.setTotalSize(size);
    slots.assign(size_t(size), nullptr);
    slots_count = size;
}

}  // namespace kiv::app
