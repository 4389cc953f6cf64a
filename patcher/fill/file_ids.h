// Box ids while the boxes of one patcher dictionary are made.
#pragma once

#include <unordered_set>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

namespace kiv::patcher {

// The "id" of a "boxes" entry (its "box" dictionary, or the entry itself), or null.
symbol* entry_box_id(t_dictionary* entry);

// The id of each entry, in order.
std::vector<symbol*> ids_of(const std::vector<t_dictionary*>& entries);

// Whether the entry (its "box" dictionary, or the entry itself) names a box class.
bool entry_names_class(t_dictionary* entry);

// Made before the boxes: the patcher's id counter moves past every id of its own form that the
// entries use, so that a box whose id is taken gets one no entry names. Around each box,
// before() and after() keep a repeated id for the first box that held it (cords naming it
// reach that box) and report the repeat once. An id counts as held once a box was made with it.
class FileIds {
public:
    struct Making {
        symbol* id = nullptr;
        bool again = false;        // an earlier entry gave the same id
        symbol* earlier = nullptr; // the earlier box's recorded id change, if any
    };

    FileIds(t_jpatcher* p, const std::vector<t_dictionary*>& entries);
    // From the entries' ids (null for an entry without one).
    FileIds(t_jpatcher* p, const std::vector<symbol*>& ids);
    Making before(t_dictionary* entry);
    void after(const Making& m, void* made);

private:
    t_jpatcher* p_;
    // Ids more than one entry gives (most files have none), and those of them a box holds.
    std::unordered_set<symbol*> repeated_;
    std::unordered_set<symbol*> seen_;
};

}  // namespace kiv::patcher
