// The search path kept in step with a peer: the peer's changes land here without coming back,
// local root changes go to the peer's object, and only the peer that made the object, with an
// absolute folder name, may change the list.
#include <arpa/inet.h>
#include <poll.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "kiv/atomarray.h"
#include "kiv/fileref.h"
#include "kiv/pathlist.h"
#include "kiv/remotepathsync.h"
#include "objects/remote/remote_peer_child.h"
#include "objects/remote/remote_server_fixture.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

// The peer's side at the URL this server names for it: records each request line and answers
// it as a server would (id 7 for a lookup, 0 for a call).
class FakePeer {
public:
    explicit FakePeer(int port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0;
        thread_ = std::thread([this] { serve(); });
    }
    ~FakePeer()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    bool listening() const { return listening_; }
    std::vector<std::string> requests()
    {
        std::lock_guard hold(lock_);
        return requests_;
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) != 1)
                continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            std::string line;
            char buf[512];
            for (ssize_t n; line.find("\r\n") == std::string::npos && (n = read(c, buf, sizeof buf)) > 0;)
                line.append(buf, static_cast<size_t>(n));
            line = line.substr(0, line.find_first_of(std::string("\0\r", 2)));
            const std::string selector = line.substr(15, line.find(' ', 15) - 15);
            const std::string reply = "remote message " + selector + "_response 0 " +
                                      (selector == "object_get" ? "7" : "0") + std::string(1, '\0') + "\r\n";
            (void)!write(c, reply.data(), reply.size());
            close(c);
            std::lock_guard hold(lock_);
            requests_.push_back(line);
        }
    }

    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

class RemotePathSync : public RemoteServer {
protected:
    void SetUp() override
    {
        RemoteServer::SetUp();
        remotekivpathsync_initclass();
        for (const char* sub : {"a", "b/sub", "c", "d"})
            fs::create_directories(base_ / sub);
    }
    void TearDown() override
    {
        for (const char* sub : {"a", "b", "c", "d"})
            path_removenamed(PATHLIST_KIND_SEARCH, (base_ / sub).c_str());
        fs::remove_all(base_);
        RemoteServer::TearDown();
    }

    // The folder's name as this process's path layer writes it.
    std::string name_of(const char* sub)
    {
        short path = 0;
        char file[MAX_PATH_CHARS];
        char name[MAX_PATH_CHARS] = "";
        if (path_frompathname((base_ / sub).c_str(), &path, file) == 0 && !file[0])
            path_topathname(path, "", name);
        return name;
    }
    // The folder's root entry in the search list: its recursive flag, or -1 when not a root.
    int root_flag(const char* sub)
    {
        short path = 0;
        char file[MAX_PATH_CHARS];
        if (path_frompathname((base_ / sub).c_str(), &path, file) != 0)
            return -1;
        const t_pathlink* link = pathlist_find(g_path_pathlist_search, path);
        return link && link->root == link->path ? link->recursive : -1;
    }
    bool listed(const char* sub)
    {
        short path = 0;
        char file[MAX_PATH_CHARS];
        return path_frompathname((base_ / sub).c_str(), &path, file) == 0 &&
               pathlist_find(g_path_pathlist_search, path) != nullptr;
    }
    // A call on the instance as this process makes it.
    t_kiv_err call(const char* selector, std::vector<atom> args, atom* rv = nullptr)
    {
        atom ignored{};
        return object_method_typed(gensym("##remotekivpathsync_instance##")->binding, gensym(selector),
                                   static_cast<long>(args.size()), args.data(), rv ? rv : &ignored);
    }
    static atom sym(const std::string& s)
    {
        atom a;
        atom_setsym(&a, gensym(s.c_str()));
        return a;
    }
    static atom num(t_atom_long n)
    {
        atom a;
        atom_setlong(&a, n);
        return a;
    }

    fs::path base_ = fs::temp_directory_path() / ("kiv-pathsync-" + std::to_string(getpid()));
};

TEST_F(RemotePathSync, PeerChangesLandWithoutEchoAndLocalRootsGoToThePeer)
{
    FakePeer peer(port_ + 1);
    ASSERT_TRUE(peer.listening());
    atom id = sym("peerobject");
    void* proxy = remote_object_new_typed(self_.c_str(), gensym("nobox"), gensym("remotekivpathsync"), 1, &id, 0,
                                          nullptr);
    ASSERT_NE(proxy, nullptr);
    // The peer's addition reaches the list and is not sent back.
    atom add[2] = {sym(base_ / "b"), num(1)};
    atom rv{};
    EXPECT_EQ(remote_object_method_typed(proxy, gensym("addpath"), 2, add, &rv, 0, nullptr), 0);
    EXPECT_EQ(root_flag("b"), 1);
    EXPECT_TRUE(listed("b/sub"));
    EXPECT_EQ(peer.requests(), std::vector<std::string>{});
    // A root added here goes to the peer's object, found once by its name; a sub-folder does not.
    path_addnamed(PATHLIST_KIND_SEARCH, (base_ / "a").c_str(), 0);
    path_removenamed(PATHLIST_KIND_SEARCH, (base_ / "a").c_str());
    const std::vector<std::string> sent = {
        "remote message object_get \"peerobject\"",
        "remote message object_method_typed 7 \"addpath\" \"" + name_of("a") + "\" 0",
        "remote message object_method_typed 7 \"removepath\" \"" + name_of("a") + "\" 0"};
    EXPECT_EQ(peer.requests(), sent);
    // The peer's removal does not come back either.
    EXPECT_EQ(remote_object_method_typed(proxy, gensym("removepath"), 1, add, &rv, 0, nullptr), 0);
    EXPECT_FALSE(listed("b"));
    EXPECT_FALSE(listed("b/sub"));
    EXPECT_EQ(peer.requests(), sent);
    object_free(proxy);
    EXPECT_EQ(gensym("##remotekivpathsync_instance##")->binding, nullptr);
}

TEST_F(RemotePathSync, WithoutThePeersNameLocalChangesAreDropped)
{
    FakePeer peer(port_ + 1);
    ASSERT_TRUE(peer.listening());
    void* x = object_new_typed(gensym("nobox"), gensym("remotekivpathsync"), 0, nullptr);
    ASSERT_NE(x, nullptr);
    symbol* remote = object_attr_getsym(x, gensym("remoteobjid"));
    EXPECT_TRUE(!remote || !remote->name[0]);
    symbol* local = object_attr_getsym(x, gensym("localobjid"));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->binding, x);
    path_addnamed(PATHLIST_KIND_SEARCH, (base_ / "a").c_str(), 1);
    EXPECT_EQ(root_flag("a"), 1);
    EXPECT_EQ(peer.requests(), std::vector<std::string>{});
    object_free(x);
}

TEST_F(RemotePathSync, AddPathsTakesWholePairsAndGetAllPathsListsRoots)
{
    void* x = object_new_typed(gensym("nobox"), gensym("remotekivpathsync"), 0, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(call("addpaths", {sym(base_ / "b"), num(1), sym(base_ / "c"), num(0), sym(base_ / "d")}), 0);
    EXPECT_EQ(root_flag("b"), 1);
    EXPECT_EQ(root_flag("c"), 0);
    EXPECT_FALSE(listed("d"));
    EXPECT_EQ(call("addpath", {}), -1);
    EXPECT_EQ(call("removepath", {}), -1);

    atom rv{};
    ASSERT_EQ(call("getallpaths", {}, &rv), 0);
    ASSERT_EQ(rv.a_type, atomtype_object);
    auto* pairs = static_cast<t_atomarray*>(rv.a_w.w_obj);
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(pairs, &ac, &av);
    std::map<std::string, t_atom_long> roots;
    ASSERT_EQ(ac % 2, 0);
    for (long i = 0; i < ac; i += 2)
        roots[atom_getsym(&av[i])->name] = atom_getlong(&av[i + 1]);
    EXPECT_EQ(roots.count(name_of("b")), 1u);
    EXPECT_EQ(roots[name_of("b")], 1);
    EXPECT_EQ(roots.count(name_of("c")), 1u);
    EXPECT_EQ(roots[name_of("c")], 0);
    EXPECT_EQ(roots.count(name_of("b/sub")), 0u);
    object_free(pairs);
    object_free(x);
}

TEST_F(RemotePathSync, FolderNamesThatAreNotAbsoluteAreRefused)
{
    void* x = object_new_typed(gensym("nobox"), gensym("remotekivpathsync"), 0, nullptr);
    ASSERT_NE(x, nullptr);
    const std::string dotdot = (base_ / "b" / ".." / "c").string();
    const std::string relative = fs::relative(base_ / "c", fs::current_path()).string();
    for (const std::string& name : {std::string(), relative, dotdot, "root:" + dotdot, std::string("root:c")}) {
        EXPECT_EQ(call("addpath", {sym(name), num(1)}), -1) << name;
        EXPECT_EQ(call("addpaths", {sym(name), num(1)}), 0) << name;
        EXPECT_FALSE(listed("c")) << name;
    }
    // A number stands for no folder.
    EXPECT_EQ(call("addpath", {num(3)}), -1);
    EXPECT_EQ(call("addpath", {sym(name_of("c"))}), 0);
    EXPECT_EQ(root_flag("c"), 0);
    object_free(x);
}

// The server serves only this user's processes, and a process may use only the ids it was
// given; the path object takes changes only from the process that made it.
TEST_F(RemotePathSync, OtherPeersCannotChangeThePath)
{
    ASSERT_EQ(geteuid(), 0u) << "the other user is made by dropping root";
    atom id = sym("peerobject");
    void* proxy = remote_object_new_typed(self_.c_str(), gensym("nobox"), gensym("remotekivpathsync"), 1, &id, 0,
                                          nullptr);
    ASSERT_NE(proxy, nullptr);
    struct Proxy {
        object ob;
        symbol* url;
        t_atom_long id;
    };
    const std::string creators_id = std::to_string(static_cast<Proxy*>(proxy)->id);
    const std::string folder = "\"" + (base_ / "a").string() + "\" 1";
    auto* server = static_cast<kiv::remote::t_kivserver*>(kivserver_instance());
    // The id the next lookup hands out.
    const std::string next_id = std::to_string(server->st->next_id);
    const std::vector<std::string> by_name = {
        request("object_get", "\"##remotekivpathsync_instance##\""),
        request("object_method_typed", next_id + " \"addpath\" " + folder),
        request("object_method_typed", creators_id + " \"addpaths\" " + folder)};
    const std::vector<std::string> replies = {"remote message object_get_response 0",
                                              "remote message object_method_typed_response -1",
                                              "remote message object_method_typed_response -1"};
    struct Case {
        const char* who;
        int uid;
        int status;  // one bit per request that got its reply
    };
    const Case cases[] = {{"another user", 65534, 0}, {"another process of this user", -1, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(from_child(port_, by_name, replies, c.uid), c.status) << c.who;
        EXPECT_FALSE(listed("a")) << c.who;
    }
    // The process that made it still can.
    atom add[2] = {sym(base_ / "a"), num(0)};
    atom rv{};
    EXPECT_EQ(remote_object_method_typed(proxy, gensym("addpath"), 2, add, &rv, 0, nullptr), 0);
    EXPECT_EQ(root_flag("a"), 0);
    object_free(proxy);
}

}  // namespace
}  // namespace kiv::test
