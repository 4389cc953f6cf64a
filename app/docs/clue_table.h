// The clue table: clues by class name and id, read from "kivclues.json" of the interfaces folder.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/types.h"

namespace kiv::app::docs {

struct ClueEntry {
    symbol* head = nullptr;
    symbol* text = nullptr;
};

// Fills the table from the dictionary's "clues"; later classes and ids replace earlier ones.
void clue_table_fill(t_dictionary* clues);
// Reads "kivclues.json" from the folder; a missing file leaves the table as it is.
void clue_table_read(short folder);
void clue_table_clear();
// The entry, or null.
const ClueEntry* clue_table_find(const char* classname, const char* id);

}  // namespace kiv::app::docs
