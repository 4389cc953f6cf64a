// Every case of this program sees the pinned fonts only: they are set before main, so before the
// toolkit first scans for fonts.
#include "graphics/support/pinned_fonts.h"
#include "kiv/jfont.h"

namespace kiv::test {

const PinnedFonts& pinned_fonts()
{
    static const PinnedFonts fonts;
    return fonts;
}

namespace {

const bool pinned = [] {
    pinned_fonts().set_environment();
    jfont_init();
    return true;
}();

}  // namespace

}  // namespace kiv::test
