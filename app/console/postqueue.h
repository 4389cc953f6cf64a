// The bounded queue between posting threads and the main thread: writers take a lock while they
// copy row pointers in; the one reader (the main thread) takes rows out without it.
#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "console/postrow.h"

namespace kiv::app {

class Postqueue {
public:
    explicit Postqueue(int size);
    ~Postqueue();  // frees the rows still waiting
    Postqueue(const Postqueue&) = delete;
    Postqueue& operator=(const Postqueue&) = delete;

    // Puts the rows in; false when not all of them fitted (the caller keeps those).
    bool enqueue(Postrow* const* rows, int count);
    // Takes up to limit rows, in order (main thread).
    std::vector<Postrow*> dequeue(int limit);
    // Rows waiting.
    int ready() const { return fifo.getNumReady(); }
    int size() const { return slots_count; }
    // Gives the queue the number of slots (main thread): the rows waiting are freed.
    void resize(int size);

private:
    juce::AbstractFifo fifo;
    juce::CriticalSection writelock;
    std::vector<Postrow*> slots;
    int slots_count;
};

}  // namespace kiv::app
