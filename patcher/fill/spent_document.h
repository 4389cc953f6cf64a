// A document that is freed once its load ends: each box and cord entry of its patcher
// dictionary is emptied as soon as what it describes is made, so that the load does not hold
// the whole parsed file beside the boxes.
#pragma once

#include "kiv/dictionary.h"

namespace kiv::patcher {

// While alive, the entries of the patcher dictionary of doc (the file's top dictionary, or
// that patcher dictionary itself) are spent as they are made; the previous setting comes back.
class SpentDocument {
public:
    explicit SpentDocument(t_dictionary* doc);
    ~SpentDocument();
    SpentDocument(const SpentDocument&) = delete;
    SpentDocument& operator=(const SpentDocument&) = delete;

private:
    t_dictionary* previous_;
};

// Whether the entries of patcher dictionary d are spent as they are made.
bool document_is_spent(t_dictionary* d);

}  // namespace kiv::patcher
