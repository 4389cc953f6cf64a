// The bundle around running code: a shared object copied into nested bundle folders finds
// the application's bundle when it lies inside one, else its own innermost bundle.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "kernel/files/test_files_support.h"
#include "kiv/bundle.h"
#include "platform/bundle.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::write_file;

// The number of open descriptors.
int open_fds()
{
    int n = 0;
    // The count takes in the "." and ".." entries and the descriptor opened for this listing, so
    // it is good for comparing two calls but is not the exact number.
    DIR* dir = ::opendir("/proc/self/fd");
    while (dir && ::readdir(dir))
        ++n;
    if (dir)
        ::closedir(dir);
    return n;
}

std::string plist(const std::string& identifier)
{
    // The identifier goes in unescaped, so a caller must pass it as XML text, for example &amp;
    // for an ampersand.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleName</key>\n\t<string>x</string>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>" +
           identifier + "</string>\n</dict>\n</plist>\n";
}

class CurrentBundle : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the copies are unloaded while tmp_ still exists.
    void TearDown() override
    {
        for (void* h : handles_)
            ::dlclose(h);
    }
    // Makes the bundle folder with an Info.plist giving the identifier (none for "-").
    void make_bundle(const std::string& folder, const std::string& identifier)
    {
        // With "-" the folder still gets its Contents, which makes it a bundle without an
        // identifier.
        fs::create_directories(folder + "/Contents");
        if (identifier != "-")
            write_file(folder + "/Contents/Info.plist", plist(identifier));
    }
    // Copies the probe object to the path, loads it and gives its function's address.
    const void* load_probe(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        // Each test place needs its own copy, since the loader would give the same image again for
        // a file it already has loaded. The copy throws if the path exists, so paths must not
        // repeat within a test.
        fs::copy_file(KIV_TEST_BUNDLE_PROBE, path);
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(h, nullptr) << ::dlerror();
        if (!h)
            return nullptr;
        // Kept open until TearDown, because the address returned below is valid only while the
        // object stays loaded.
        handles_.push_back(h);
        // Looked up through this handle, so each copy gives its own function although they share
        // the name.
        return ::dlsym(h, "bundle_probe");
    }
    // The bundle folder found for the function, "" for none.
    static std::string found(const void* function)
    {
        t_bundle* b = GetCurrentlyExecutingBundleOfFunction(function);
        // The path is copied into a string before the bundle is freed.
        const std::string path = b ? bundle_getpath(b) : "";
        bundle_free(b);
        return path;
    }

    kiv::test::TempFolder tmp_;
    // Declared after tmp_, which it reads when initialised. Links in the temporary path are
    // resolved so that the expected folders can be compared as text with the paths found.
    std::string root_ = fs::canonical(tmp_.path()).string();
    std::vector<void*> handles_;
};

TEST_F(CurrentBundle, FindsTheApplicationElseTheInnermostBundle)
{
    const std::string app_id = kiv::platform::app_bundle_identifier();
    std::string upper = app_id;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        std::string app_identifier;    // of the outer bundle; "" for none
        std::string plugin_identifier; // of the inner bundle
        std::string expected;          // "app", "plugin"
    };
    // The outer bundle wins only when its identifier is the application's. In the last case the
    // outer one is org.other.app, so the inner bundle is expected, as it would be with any other
    // identifier.
    const Case cases[] = {
        {app_id, "org.other.plugin", "app"},
        // Identifiers compare without case.
        {upper, "org.other.plugin", "app"},
        {"org.other.app", "org.other.plugin", "plugin"},
        {"-", "-", "plugin"},
        // The plug-in itself is the application's bundle.
        {"org.other.app", app_id, "plugin"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string base = root_ + "/" + std::to_string(n++);
        const std::string app = base + "/Host.app";
        const std::string plugin = app + "/Contents/Resources/Probe.qvo";
        make_bundle(app, c.app_identifier);
        make_bundle(plugin, c.plugin_identifier);
        // This path lies in both bundles, so the identifiers alone decide which is expected.
        const void* fn = load_probe(plugin + "/Contents/Linux-x86_64/Probe");
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(found(fn), c.expected == "app" ? app : plugin) << c.app_identifier << " / " << c.plugin_identifier;
    }
}

TEST_F(CurrentBundle, CodeOutsideAnyBundleHasNone)
{
    // A folder named "Contents" in another folder's name does not count.
    const void* fn = load_probe(root_ + "/MyContents/lib/probe.so");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(found(fn), "");
    EXPECT_EQ(found(nullptr), "");
    // The test program lies in no bundle.
    t_bundle* own = GetCurrentlyExecutingBundle();
    EXPECT_EQ(own, nullptr);
    bundle_free(own);
}

TEST_F(CurrentBundle, ReportsTheBundlesIdentifier)
{
    make_bundle(root_ + "/P.qvo", "org.example.&amp;probe");
    const void* fn = load_probe(root_ + "/P.qvo/Contents/Linux-x86_64/P");
    ASSERT_NE(fn, nullptr);
    t_bundle* b = GetCurrentlyExecutingBundleOfFunction(fn);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(bundle_getidentifier(b), "org.example.&probe");
    bundle_free(b);
}

TEST_F(CurrentBundle, AnImageDeletedAfterLoadingStillFindsItsBundle)
{
    const std::string plugin = root_ + "/Gone.qvo";
    make_bundle(plugin, "org.example.gone");
    const std::string image = plugin + "/Contents/Linux-x86_64/Gone";
    const void* fn = load_probe(image);
    ASSERT_NE(fn, nullptr);
    // Removes just the file's name: the loaded image stays mapped and fn stays valid. The bundle
    // folder and its Info.plist remain.
    fs::remove(image);
    EXPECT_EQ(found(fn), plugin);
}

TEST_F(CurrentBundle, ImagePathsUpTo2047Characters)
{
    const std::string tail = "/Contents/Linux-x86_64/";
    for (const size_t length : {size_t(2047), size_t(2048)}) {
        // Padding folders, then the bundle, its code folder and a name making up the length.
        std::string bundle = root_ + "/" + std::to_string(length);
        // Each round adds 101 characters and runs only with more than 150 left, so it leaves 50 to
        // 150. After the six of "/X.qvo", the image's name gets 44 to 144 characters, short enough
        // for one file name, and the unsigned subtraction cannot wrap.
        while (length - (bundle.size() + tail.size()) > 150)
            bundle += "/" + std::string(100, 'p');
        bundle += "/X.qvo";
        const std::string image = bundle + tail + std::string(length - (bundle.size() + tail.size()), 'x');
        ASSERT_EQ(image.size(), length);
        make_bundle(bundle, "-");
        const void* fn = load_probe(image);
        ASSERT_NE(fn, nullptr);
        // Both images load; at 2048 characters the lookup is expected to find no bundle.
        EXPECT_EQ(found(fn), length <= 2047 ? bundle : "") << length;
    }
}

}  // namespace

namespace {

TEST(BundlePlist, ReadsTheIdentifierStringOnly)
{
    kiv::test::TempFolder tmp;
    struct Case {
        std::string text;  // Info.plist; "" for no file
        std::string identifier;
    };
    // White space may stand between key and string, but another element such as <true/> may not,
    // and an unclosed string gives nothing. Entities are decoded once: &amp;amp; becomes &amp; and
    // not a bare ampersand.
    const Case cases[] = {
        {"<dict><key>CFBundleIdentifier</key>\n\t \r\n<string>a.b</string></dict>", "a.b"},
        {"<key>CFBundleIdentifier</key><string>&lt;x&gt; &quot;y&apos; &amp;amp;</string>", "<x> \"y' &amp;"},
        {"<key>CFBundleIdentifier</key><true/><string>a.b</string>", ""},
        {"<key>CFBundleIdentifier</key><string>a.b", ""},
        {"<key>CFBundleName</key><string>a.b</string>", ""},
        {std::string("bplist00\0\x01", 10), ""},
        {"", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = tmp.path() + "/" + std::to_string(n++) + ".qvo";
        std::filesystem::create_directories(folder + "/Contents");
        if (!c.text.empty())
            kiv::test::write_file(folder + "/Contents/Info.plist", c.text);
        EXPECT_EQ(kiv::platform::bundle_plist_identifier(folder), c.identifier) << c.text;
    }
}

TEST(BundlePlist, ReadsOnlyAPlainFileUpToOneMegabyte)
{
    kiv::test::TempFolder tmp;
    const std::string small = "<key>CFBundleIdentifier</key><string>a.b</string>";
    std::string full = small;
    // Pads with spaces to exactly 1,048,576 bytes. The identifier stands at the front, so the case
    // one byte over shows that a larger file is refused whole, not read up to the limit.
    full.resize(1 << 20, ' ');
    kiv::test::write_file(tmp.file("plain.plist"), small);
    using Make = std::function<void(const std::string&)>;
    struct Case {
        const char* what;
        Make make;  // makes Info.plist at the path
        std::string identifier;
    };
    // The loop's target is relative, so the link resolves to itself. The device gives bytes
    // without end, so reading it to its end would not finish.
    const Case cases[] = {
        {"at the limit", [&](const std::string& f) { kiv::test::write_file(f, full); }, "a.b"},
        {"one byte over", [&](const std::string& f) { kiv::test::write_file(f, full + " "); }, ""},
        {"a link to a plain file", [&](const std::string& f) { fs::create_symlink(tmp.file("plain.plist"), f); }, "a.b"},
        {"a folder", [](const std::string& f) { fs::create_directory(f); }, ""},
        {"a link loop", [](const std::string& f) { fs::create_symlink("Info.plist", f); }, ""},
        {"an endless device", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }, ""},
    };
    // Taken before the cases and compared after them, so a descriptor left open on any path,
    // refusals included, shows up as a difference.
    const int fds = open_fds();
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = tmp.path() + "/" + std::to_string(n++) + ".qvo";
        fs::create_directories(folder + "/Contents");
        c.make(folder + "/Contents/Info.plist");
        EXPECT_EQ(kiv::platform::bundle_plist_identifier(folder), c.identifier) << c.what;
    }
    EXPECT_EQ(open_fds(), fds);
}

TEST(BundlePlist, AFifoInPlaceOfTheFileDoesNotStall)
{
    kiv::test::TempFolder tmp;
    const std::string folder = tmp.path() + "/F.qvo";
    const std::string fifo = folder + "/Contents/Info.plist";
    fs::create_directories(folder + "/Contents");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so the read runs on its own
    // thread where the test can time it.
    auto identifier = std::async(std::launch::async, [&] { return kiv::platform::bundle_plist_identifier(folder); });
    if (identifier.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Lets the waiting open go on, so the test can end.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        ADD_FAILURE() << "reading the identifier waited for a writer";
    }
    EXPECT_EQ(identifier.get(), "");
}

}  // namespace
