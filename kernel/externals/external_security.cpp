// The security step of external loading: when it applies, which bundles it checks, the
// check itself and the notice shown after a refusal.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "externals/external_internal.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"

namespace kiv::files {

namespace {

// Null in either hook slot stands for the default. The hooks are atomic because a load on any
// thread may read them while another thread installs one.
std::atomic<external_validity_fn> s_validity{nullptr};
std::atomic<external_security_notice_fn> s_notice{nullptr};
std::atomic<t_qelem*> s_notice_qelem{nullptr};

constexpr long kLogWarning = 3;

void notice_default()
{
    kivlogger_log(nullptr, kLogWarning, "Could not load external(s) due to system security policy.");
}

void run_notice(void*)
{
    // Read when the notice runs rather than when it is queued, so a hook installed in between is
    // the one called.
    external_security_notice_fn fn = s_notice.load(std::memory_order_acquire);
    (fn ? fn : notice_default)();
}

// The real path of an existing item, "" when it has none.
std::string real_path(const std::string& path)
{
    std::error_code ec;
    // The error_code overload reports a missing or unreachable item through ec instead of
    // throwing.
    std::filesystem::path p = std::filesystem::canonical(path, ec);
    return ec ? std::string() : p.string();
}

// Nobody but the user and root may change the item.
bool owned_safely(const struct stat& st)
{
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return false;
    if (!(st.st_mode & (S_IWGRP | S_IWOTH)))
        return true;
    // A shared folder such as /tmp: others may add entries but not replace ours.
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0;
}

}  // namespace

bool external_security_applies(t_atom_ulong flags)
{
    const bool runtime = flags & KIV_TARGET_RUNTIME;
    return !runtime || (flags & KIV_TARGET_PLUGIN);
}

bool external_bundleload_checkvalid(const std::string& folder)
{
    char support[MAX_PATH_CHARS];
    const short id = path_getsupportpath();
    // Without a usable support folder nothing can count as inside it, so the bundle goes through
    // the validity check.
    if (!id || path_toabsolutesystempath(id, "", support) != 0)
        return true;
    const std::string inside = real_path(folder);
    std::string root = real_path(support);
    if (inside.empty() || root.empty())
        return true;
    // The closing slash keeps the prefix test on whole folder names: with root "/opt/kiv/", the
    // folder "/opt/kiv-extra/a" does not match, while "/opt/kiv/a" does.
    if (root.back() != '/')
        root += '/';
    return inside.compare(0, root.size(), root) != 0;
}

bool external_validity_default(const ExternalBundle& bundle, bool* quarantined)
{
    if (quarantined)
        *quarantined = false;
    // Links are resolved first, so the parents walked below are the folders that really hold the
    // executable.
    std::filesystem::path item = real_path(bundle.executable);
    if (item.empty())
        return false;
    for (;;) {
        struct stat st;
        if (::lstat(item.c_str(), &st) != 0 || !owned_safely(st))
            return false;
        // Tested after the root itself has been checked. The parent of the root is the root again,
        // so without this exit the loop would not end.
        if (item == item.root_path())
            return true;
        item = item.parent_path();
    }
}

void external_set_validity_check(external_validity_fn fn)
{
    s_validity.store(fn, std::memory_order_release);
}

external_validity_fn external_validity_check()
{
    external_validity_fn fn = s_validity.load(std::memory_order_acquire);
    return fn ? fn : &external_validity_default;
}

void external_set_security_notice(external_security_notice_fn fn)
{
    s_notice.store(fn, std::memory_order_release);
}

void external_security_notice_queue()
{
    t_qelem* q = s_notice_qelem.load(std::memory_order_acquire);
    if (!q) {
        t_qelem* made = qelem_new(nullptr, &run_notice);
        if (!made)
            return;
        // Two threads may both find no element. The exchange keeps the first; on failure it loads
        // that one into q, and the loser frees its own.
        if (s_notice_qelem.compare_exchange_strong(q, made, std::memory_order_acq_rel))
            q = made;
        else
            qelem_free(made);
    }
    qelem_set(q);
}

}  // namespace kiv::files
