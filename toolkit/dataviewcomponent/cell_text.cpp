// Texts the data view's cells show.
#include "dataviewcomponent/cell_text.h"

#include "kiv/juce_text.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"

namespace kiv::toolkit {

// Turns atoms and interface words into strings for the cells; a count of zero or less, a failed
// conversion or missing text gives an empty string.
juce::String cell_atoms_text(const atom* atoms, long count)
{
    if (count <= 0)
        return {};
    char* text = nullptr;
    long size = 0;
    juce::String out;
    if (atom_gettext(count, atoms, &size, &text, 0) == 0 && text)
        out = kiv::utf8_string(text);
    // Freed on the failure path too, once out holds its own copy.
    sysmem_freeptr(text);
    return out;
}

juce::String cell_tr(const char* text)
{
    return kiv::utf8_string(str_tr(text));
}

}  // namespace kiv::toolkit
