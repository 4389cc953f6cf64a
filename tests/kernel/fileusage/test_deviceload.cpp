/*
 * Checks how a patcher claims a device load that is in progress. A test begins event contexts,
 * most of them carrying a dictionary, and the is_lowload calls then look up the matching context
 * and record the first patcher to ask under "patcher" in its dictionary. Asking is thus also
 * claiming, so the order of the calls decides the answers. Passing null drops the claim, and each
 * begun context must be ended before its dictionary is freed.
 */
#include <vector>

#include "kernel/files/pathcache_test_support.h"
#include "kiv/eventcontext.h"
#include "kiv/fileusage.h"

namespace kiv::test {
namespace {

// A device load in progress: a loading context of the variant carrying the dictionary.
class DeviceLoad : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        info = dictionary_new();
        a = dictionary_new();
        b = dictionary_new();
    }
    void TearDown() override
    {
        // A test that stops early can leave contexts open, and these refer to the dictionaries, so
        // all are ended before anything is freed.
        while (eventcontext_get())
            eventcontext_end();
        object_free(info);
        object_free(a);
        object_free(b);
        CacheFixture::TearDown();
    }
    t_dictionary* info = nullptr;
    // Stand-ins for patchers: any objects will do.
    t_dictionary* a = nullptr;
    t_dictionary* b = nullptr;
    object* pa() { return reinterpret_cast<object*>(a); }
    object* pb() { return reinterpret_cast<object*>(b); }
};

TEST_F(DeviceLoad, TheFirstPatcherClaimsTheLoadUntilTheClaimIsCleared)
{
    eventcontext_begin(EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_AQVD, 0, info);
    EXPECT_EQ(fileutils_is_lowload_aqvd(pa()), 1);
    // The question from a has already stored the claim, so b is refused, while a may ask again and
    // still gets 1.
    EXPECT_EQ(fileutils_is_lowload_aqvd(pb()), 0);
    EXPECT_EQ(fileutils_is_lowload_aqvd(pa()), 1);
    // The other device variant is not loading.
    EXPECT_EQ(fileutils_is_lowload_kivtilde(pb()), 0);
    EXPECT_EQ(fileutils_get_aqvd_info(), info);
    // Clearing lets the next patcher claim.
    EXPECT_EQ(fileutils_is_lowload_aqvd(nullptr), 1);
    EXPECT_EQ(fileutils_is_lowload_aqvd(pb()), 1);
    EXPECT_EQ(fileutils_is_lowload_aqvd(pa()), 0);
    eventcontext_end();
    // The dictionary only refers to the claiming patcher: freeing it leaves b alive.
    object_free(info);
    // TearDown frees info as well, so the pointer is cleared to prevent a second free.
    info = nullptr;
    EXPECT_EQ(object_isnogood(b), 0);
}

TEST_F(DeviceLoad, OutsideALoadNothingIsClaimed)
{
    struct Case {
        const char* what;
        t_atom_long kind;
        t_atom_long variant;
        bool with_info;
    };
    // A kind of -1 means that no context is begun. Each other row misses just one condition: the
    // variant, the kind or the dictionary.
    const std::vector<Case> cases = {
        {"no context", -1, 0, false},
        {"a loading context of another variant", EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_CONSTRUCTION, true},
        {"a device variant of another kind", EVENTCONTEXT_KIND_UI, EVENTCONTEXT_VARIANT_AQVD, true},
        {"a device load without information", EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_AQVD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind >= 0)
            eventcontext_begin(c.kind, c.variant, 0, c.with_info ? info : nullptr);
        EXPECT_EQ(fileutils_is_lowload_aqvd(pa()), 0);
        EXPECT_EQ(fileutils_is_lowload_aqvd(nullptr), 0);
        EXPECT_EQ(fileutils_get_aqvd_info(), nullptr);
        // A refused question must not leave a claim behind in the dictionary either.
        EXPECT_EQ(dictionary_hasentry(info, gensym("patcher")), 0);
        if (c.kind >= 0)
            eventcontext_end();
    }
}

TEST_F(DeviceLoad, TheInnermostDeviceLoadAnswers)
{
    t_dictionary* outer = dictionary_new();
    eventcontext_begin(EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_AQVD, 0, outer);
    eventcontext_begin(EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_KIVTILDE, 0, info);
    eventcontext_begin(EVENTCONTEXT_KIND_UI, EVENTCONTEXT_VARIANT_MOUSE, 0, nullptr);
    // The search passes over the mouse context on top and stops at the nearest device load,
    // whichever of the two variants it has.
    EXPECT_EQ(fileutils_get_aqvd_info(), info);
    EXPECT_EQ(fileutils_is_lowload_kivtilde(pa()), 1);
    // The device file load further out is claimed on its own.
    EXPECT_EQ(fileutils_is_lowload_aqvd(pb()), 1);
    object* claimed = nullptr;
    // The claim for b went into the outer dictionary, although a load of the other variant,
    // claimed by a, lies inside it.
    EXPECT_EQ(dictionary_getobject(outer, gensym("patcher"), &claimed), 0);
    EXPECT_EQ(claimed, pb());
    eventcontext_end();
    eventcontext_end();
    eventcontext_end();
    object_free(outer);
}

}  // namespace
}  // namespace kiv::test
