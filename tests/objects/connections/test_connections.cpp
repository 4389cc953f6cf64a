// The connection classes: addresses, listening, line reads, pipe hand-over, prompt stops.
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "connections/connection_common.h"
#include "objects/connections/connection_test_support.h"

namespace kiv::test {
namespace {

using kiv::connections::t_tcpconnection;

atom long_atom(t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    return a;
}

atom sym_atom(const std::string& s)
{
    atom a;
    atom_setsym(&a, gensym(s.c_str()));
    return a;
}

TEST(Connections, ClassesAreMadeAtStartUp)
{
    for (const char* name : {"tcpconnection", "namedpipeconnection", "namedpipewrapper", "kivserver",
                             "kivservercontext", "remoteobject"}) {
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
    }
    void* x = new_connection("tcpconnection");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, gensym("wantsprefix")), 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("handleimmediate")), 0);
    EXPECT_EQ(call(x, "isconnected"), 0);
    char bytes[] = "x";
    // Writing on an object that was never connected reports -1, not a count of 0 bytes.
    EXPECT_EQ(call(x, "write", bytes, reinterpret_cast<void*>(1L)), -1);
    object_free(x);
}

TEST(TcpConnection, TcpAddressesReachTheLoopbackPort)
{
    // The inner block ends before the descriptors are counted again, so that the handler's
    // destructor has already freed the accepted connections. Counting inside it would include
    // them.
    const int before = open_descriptors();
    {
        const int port = free_port(5001);
        Handler handler;
        void* listener = new_connection("tcpconnection");
        atom as_float;
        atom_setfloat(&as_float, port + 0.75);  // a float listens on its integer port
        ASSERT_EQ(start_listening(listener, as_float, handler.obj()), 0);
        // For port 5001 the atom holds 5001.75. Rounding would give 5002, so this check tells
        // cutting from rounding.
        EXPECT_EQ(static_cast<t_tcpconnection*>(listener)->state->socket->port(), port);
        for (const std::string& address :
             {"kivremote://127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(port)}) {
            void* client = new_connection("tcpconnection");
            EXPECT_EQ(call(client, "connect", gensym(address.c_str())), 0) << address;
            EXPECT_EQ(call(client, "isconnected"), 1) << address;
            EXPECT_EQ(static_cast<t_tcpconnection*>(client)->state->socket->kind(), kiv::connections::kSocketTcp);
            object_free(client);
        }
        // Connections are handed over on another thread, so the client's success does not mean
        // that the handler has run yet.
        EXPECT_NE(handler.wait_first(), nullptr);
        void* refused = new_connection("tcpconnection");
        // free_port closes its probe socket before returning, so nothing listens on the port it
        // names. The same object is then used for a second failing connect.
        EXPECT_EQ(call(refused, "connect", gensym(("127.0.0.1:" + std::to_string(free_port())).c_str())), -1);
        EXPECT_EQ(call(refused, "connect", gensym("")), -1);
        object_free(refused);
        object_free(listener);
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST(TcpConnection, TcpListensOnLoopbackOnly)
{
    void* listener = new_connection("tcpconnection");
    Handler handler;
    // Port 0 is enough here, as only the address the socket is bound to matters.
    ASSERT_EQ(start_listening(listener, long_atom(0), handler.obj()), 0);
    EXPECT_EQ(static_cast<t_tcpconnection*>(listener)->state->socket->host(), "127.0.0.1");
    object_free(listener);
}

TEST(TcpConnection, LocalNamesUseThePerUserFolderOnlyWithThePrefix)
{
    char path[200];
    // The second argument switches the prefix: with 1 the name is placed in the user's folder
    // under /tmp, with 0 it comes back unchanged.
    ASSERT_EQ(kivconnection_socketpath("jqv64_8.6.4", 1, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), "/tmp/" + kiv::connections::user_socket_folder() + "/jqv64_8.6.4");
    EXPECT_EQ(kiv::connections::user_socket_folder(), "com.norwend.kiv." + std::to_string(geteuid()));
    ASSERT_EQ(kivconnection_socketpath("jqv64_8.6.4", 0, path, sizeof path), 0);
    EXPECT_STREQ(path, "jqv64_8.6.4");

    // With the prefix a bare name reaches the socket in the per-user folder.
    const std::string name = "kivtest_" + std::to_string(getpid());
    Handler handler;
    void* listener = new_connection("tcpconnection");
    ASSERT_EQ(start_listening(listener, sym_atom(name), handler.obj()), 0);
    const std::string file = "/tmp/" + kiv::connections::user_socket_folder() + "/" + name;
    struct stat st{};
    // lstat does not follow links, so a symbolic link to a socket would not pass as the socket
    // itself.
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    ASSERT_EQ(lstat(("/tmp/" + kiv::connections::user_socket_folder()).c_str(), &st), 0);
    // Exactly 0700: only the owner may enter the folder or list it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    void* client = new_connection("tcpconnection");
    EXPECT_EQ(call(client, "connect", gensym(name.c_str())), 0);
    EXPECT_EQ(static_cast<t_tcpconnection*>(client)->state->socket->kind(), kiv::connections::kSocketLocal);
    object_free(client);

    // Without it the same name is a path relative to the working folder.
    TempFolder tmp;
    // The working folder belongs to the whole process, so it is saved here and put back right
    // after the connect. That check is an EXPECT, which does not leave the test, so the restore is
    // reached even if it fails. The temporary folder can then be removed without being the current
    // one.
    const std::string cwd = std::filesystem::current_path();
    void* direct = new_connection("tcpconnection");
    object_attr_setlong(direct, gensym("wantsprefix"), 0);
    void* bare = new_connection("tcpconnection");
    object_attr_setlong(bare, gensym("wantsprefix"), 0);
    // Connecting accepts a bare name without the prefix, as shown below, but listening wants a
    // folder in the path. The failed start leaves the object usable, since the next line starts it
    // with a full path.
    EXPECT_EQ(start_listening(direct, sym_atom(name), handler.obj()), -1);  // no folder part
    ASSERT_EQ(start_listening(direct, sym_atom(tmp.path() + "/" + name), handler.obj()), 0);
    std::filesystem::current_path(tmp.path());
    // The listener was given the absolute path. The bare name leads to the same socket only
    // because the working folder is now the temporary one.
    EXPECT_EQ(call(bare, "connect", gensym(name.c_str())), 0);
    std::filesystem::current_path(cwd);
    object_free(bare);
    object_free(direct);
    object_free(listener);
    EXPECT_NE(lstat(file.c_str(), &st), 0) << "stopping removes the socket file";
}

TEST(TcpConnection, LocalPathsOf104BytesFail)
{
    TempFolder tmp;
    struct Case {
        size_t length;
        long expected;
    };
    // The length leaves out the terminating zero: 103 characters and the zero fill 104 bytes and
    // pass, while 104 characters are one too many. Linux itself has room for 108 bytes in a local
    // address, so the refusal at 104 is a limit of the connection classes.
    for (const Case c : {Case{103, 0}, Case{104, -1}, Case{150, -1}}) {
        std::string path = tmp.path() + "/";
        // Pads the file name to reach the exact total. The temporary folder and the slash take 17
        // characters, so a length of 103 needs 86 of them.
        path.append(c.length - path.size(), 'p');
        Handler handler;
        void* listener = new_connection("tcpconnection");
        object_attr_setlong(listener, gensym("wantsprefix"), 0);
        EXPECT_EQ(start_listening(listener, sym_atom(path), handler.obj()), c.expected) << c.length;
        void* client = new_connection("tcpconnection");
        object_attr_setlong(client, gensym("wantsprefix"), 0);
        EXPECT_EQ(call(client, "connect", gensym(path.c_str())), c.expected) << c.length;
        object_free(client);
        object_free(listener);
    }
}

TEST(TcpConnection, LocalListenerFolderAndStaleFiles)
{
    TempFolder tmp;
    struct Case {
        const char* what;
        std::function<void(const std::string& folder, const std::string& path)> prepare;
        long expected;
    };
    // Each case gets a folder path that does not exist yet, and prepare puts there what the
    // listener should find. An empty prepare leaves the making of the folder to the listener.
    const Case cases[] = {
        {"missing folder is made", [](const std::string&, const std::string&) {}, 0},
        {"stale socket file of this user is replaced",
         [](const std::string& folder, const std::string& path) {
             mkdir(folder.c_str(), 0700);
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             std::strcpy(a.sun_path, path.c_str());
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
             // Closing a bound local socket does not remove its file, which is what makes it
             // stale: the path is taken but nobody listens.
             close(fd);
         },
         0},
        {"a plain file at the path is left alone",
         [](const std::string& folder, const std::string& path) {
             mkdir(folder.c_str(), 0700);
             FILE* f = fopen(path.c_str(), "w");
             fclose(f);
         },
         -1},
        {"a folder others may write is refused",
         [](const std::string& folder, const std::string&) {
             // The mode is set in a second step because mkdir applies the process's umask. With a
             // umask of 022, asking mkdir for 0777 would give 0755, and others could not write.
             mkdir(folder.c_str(), 0700);
             chmod(folder.c_str(), 0777);
         },
         -1},
        {"only one folder level is made", [](const std::string&, const std::string&) {}, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A numbered folder for each case, f0 to f4, keeps the files of one case away from the
        // next.
        const std::string folder = tmp.path() + "/f" + std::to_string(n++);
        // Picks the last case by the words "one folder" in its description, so rewording that text
        // changes what is tested. Its path is f4/deeper/s, where two folder levels are missing,
        // not one.
        const std::string path = (c.expected == -1 && std::string(c.what).find("one folder") != std::string::npos)
                                     ? folder + "/deeper/s"
                                     : folder + "/s";
        c.prepare(folder, path);
        Handler handler;
        void* listener = new_connection("tcpconnection");
        object_attr_setlong(listener, gensym("wantsprefix"), 0);
        EXPECT_EQ(start_listening(listener, sym_atom(path), handler.obj()), c.expected) << c.what;
        struct stat st{};
        if (c.expected == 0) {
            ASSERT_EQ(lstat(path.c_str(), &st), 0) << c.what;
            EXPECT_TRUE(S_ISSOCK(st.st_mode)) << c.what;
            // The mask 0077 covers the bits of the group and of others, all of which must be
            // clear. The owner's bits are left open here, while the folder below must match 0700
            // exactly.
            EXPECT_EQ(st.st_mode & 0077, 0u) << c.what;
            ASSERT_EQ(lstat(folder.c_str(), &st), 0) << c.what;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        }
        object_free(listener);
        if (c.expected == 0) {
            EXPECT_NE(lstat(path.c_str(), &st), 0) << c.what << ": stopping removes the file";
        }
    }
}

// A connected object of each class, fed by `feed` and ended by `end`.
struct Pair {
    // The three functions keep what they need of the writing end, so a test deals only with the
    // reader. release must come last, as it frees the reader, and it may be called whether or not
    // end was.
    void* reader = nullptr;
    std::function<void(const std::string&)> feed;
    std::function<void()> end;
    std::function<void()> release;
};

// Takes a connected pair of local sockets instead of a listener and a client. The connection
// adopts one end, and the functions share the other.
Pair tcp_pair()
{
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    auto* x = kiv::connections::tcpconnection_adopt(
        std::make_unique<kiv::connections::KivStreamSocket>(fds[0], kiv::connections::kSocketLocal, "", 0), nullptr);
    // Shared by the three functions, so that the -1 stored by end is seen by release. With a copy
    // in each, release would close the descriptor a second time.
    auto other = std::make_shared<int>(fds[1]);
    return {x, [other](const std::string& s) { ASSERT_EQ(write(*other, s.data(), s.size()), (ssize_t)s.size()); },
            [other] { close(*other); *other = -1; },
            [x, other] {
                if (*other >= 0)
                    close(*other);
                object_free(x);
            }};
}

// The writer creates the pipe, so it has to come before the reader, which only opens one that
// exists. The writing end is a namedpipewrapper for both reader classes.
Pair pipe_pair(const char* cls, const std::string& name)
{
    void* writer = new_connection("namedpipewrapper");
    EXPECT_EQ(call(writer, "createnewpipe", gensym(name.c_str())), 0);
    void* reader = nullptr;
    // The two classes name the same step differently: "connect" for namedpipeconnection and
    // "openexisting" for the wrapper.
    if (std::string(cls) == "namedpipeconnection") {
        reader = new_connection(cls);
        EXPECT_EQ(call(reader, "connect", gensym(name.c_str())), 0);
    } else {
        reader = new_connection(cls);
        EXPECT_EQ(call(reader, "openexisting", gensym(name.c_str())), 0);
    }
    return {reader,
            [writer](const std::string& s) {
                EXPECT_EQ(call(writer, "write", const_cast<char*>(s.data()), reinterpret_cast<void*>(s.size()),
                               reinterpret_cast<void*>(1000L)),
                          (long)s.size());
            },
            [writer] { call(writer, "close"); },
            [writer, reader] {
                object_free(reader);
                object_free(writer);
            }};
}

TEST(Connections, ReadLineOfEveryClass)
{
    struct Case {
        std::string bytes;
        bool end_stream;
        long result;
        std::string line;             // as tcp and pipe connections read it
        std::string wrapper_line;     // as namedpipewrapper reads it
    };
    // The line end is dropped, be it "\r\n" or "\n". A stream that ends inside a line gives -1 and
    // still hands over "ab". The explicit length 4 keeps the zero byte in the last text, which a
    // plain literal would lose along with everything after it. Connections return all three bytes
    // before the newline, and the wrapper's line ends at the zero.
    const Case cases[] = {
        {"abc\r\n", false, 0, "abc", "abc"},
        {"\r\n", false, 0, "", ""},
        {"ab", true, -1, "ab", "ab"},
        {std::string("a\0b\n", 4), false, 0, std::string("a\0b", 3), "a"},
    };
    TempFolder tmp;
    int n = 0;
    for (const char* cls : {"tcpconnection", "namedpipeconnection", "namedpipewrapper"}) {
        for (const Case& c : cases) {
            // n grows only when a pipe is made, as the tcp branch does not evaluate it. Two pipe
            // classes with four cases each use p0 to p7.
            Pair p = std::string(cls) == "tcpconnection" ? tcp_pair()
                                                         : pipe_pair(cls, tmp.path() + "/p" + std::to_string(n++));
            // Feeding before reading works on one thread because these few bytes fit into the
            // buffer of the socket or pipe.
            p.feed(c.bytes);
            if (c.end_stream)
                p.end();
            char* line = nullptr;
            // A length no read can give, so the 0 expected for a blank line must have been written
            // by the call.
            long length = -5;
            // The wrapper's "readline" takes one argument more than that of the other two classes.
            const long r = std::string(cls) == "namedpipewrapper"
                               ? call(p.reader, "readline", &line, &length, reinterpret_cast<void*>(2000L))
                               : call(p.reader, "readline", &line, &length);
            const std::string& expected = std::string(cls) == "namedpipewrapper" ? c.wrapper_line : c.line;
            EXPECT_EQ(r, c.result) << cls << " / " << c.bytes;
            // An assertion, because the next checks build a string from the pointer.
            ASSERT_NE(line, nullptr) << cls;
            EXPECT_EQ(std::string(line, length), expected) << cls;
            EXPECT_EQ(length, static_cast<long>(expected.size())) << cls;
            EXPECT_EQ(line[length], '\0');
            sysmem_freeptr(line);
            p.release();
        }
    }
}

TEST(Connections, OverlongLinesAreRefused)
{
    Pair p = tcp_pair();
    // A separate thread feeds the line, since so long a write can block until somebody reads. On
    // the test's own thread it could wait forever.
    std::thread feeder([&] { p.feed(std::string(KIVREMOTE_MAX_LINE + 10, 'x') + "\n"); });
    char* line = nullptr;
    long length = 0;
    EXPECT_EQ(call(p.reader, "readline", &line, &length), -1);
    // Unlike a stream that ends early, which also gives -1, an overlong line hands over no text.
    EXPECT_EQ(line, nullptr);
    p.end();
    feeder.join();
    p.release();
}

TEST(NamedPipeConnection, NewConnectionReturnsTheClientsFirstByteFirst)
{
    // The listen thread notices a client by reading from the pipe, so one byte is already taken
    // when the handler gets the connection. That byte has to come back ahead of the rest.
    TempFolder tmp;
    const std::string name = tmp.path() + "/listen";
    Handler handler;
    void* listener = new_connection("namedpipeconnection");
    object_attr_setlong(listener, gensym("handleimmediate"), 1);
    ASSERT_EQ(start_listening(listener, sym_atom(name), handler.obj()), 0);
    void* client = new_connection("namedpipewrapper");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The pipe may not be there yet when startlistening returns, so opening is tried again until
    // it works or ten seconds have passed.
    while (call(client, "openexisting", gensym(name.c_str())) != 0 && std::chrono::steady_clock::now() < end)
        usleep(1000);
    char hello[] = "hello\n";
    ASSERT_EQ(call(client, "write", hello, reinterpret_cast<void*>(6L), reinterpret_cast<void*>(1000L)), 6);
    void* connection = handler.wait_first();
    ASSERT_NE(connection, nullptr);
    char buf[3] = {};
    // The read spans the byte taken earlier and two from the pipe. A lost first byte would give
    // "ell", and one returned late would change the order.
    EXPECT_EQ(call(connection, "read", buf, reinterpret_cast<void*>(3L)), 3);
    EXPECT_EQ(std::string(buf, 3), "hel");
    char* line = nullptr;
    long length = 0;
    EXPECT_EQ(call(connection, "readline", &line, &length), 0);
    // "readline" goes on where "read" stopped, so only the last two letters of the six bytes are
    // left.
    EXPECT_STREQ(line, "lo");
    sysmem_freeptr(line);
    object_free(client);
    // The accepted connection is not freed here, because the handler's destructor does that at the
    // end of the test.
    object_free(listener);
}

TEST(Connections, StoppingABlockedListenerReturnsPromptly)
{
    TempFolder tmp;
    Handler handler;
    for (const char* cls : {"tcpconnection", "namedpipeconnection"}) {
        void* listener = new_connection(cls);
        const atom where = std::string(cls) == "tcpconnection" ? long_atom(0) : sym_atom(tmp.path() + "/stop");
        ASSERT_EQ(start_listening(listener, where, handler.obj()), 0) << cls;
        usleep(20000);  // the listen thread is blocked in accept or in its first read
        const auto t0 = std::chrono::steady_clock::now();
        // No client ever comes, so the stop has to wake the blocked thread by itself.
        EXPECT_EQ(call(listener, "stoplistening"), 0);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_LT(took, std::chrono::seconds(30)) << cls;  // a hang detector: it does not wait for a client
        object_free(listener);
    }
}

TEST(TcpConnection, PortsOutsideTheirRangeAreRefused)
{
    Handler handler;
    void* listener = new_connection("tcpconnection");
    ASSERT_EQ(start_listening(listener, long_atom(0), handler.obj()), 0);
    // The port was chosen by the system, and the cases below are built around it.
    const long port = static_cast<t_tcpconnection*>(listener)->state->socket->port();
    // The port is a long, which has 64 bits on Linux, so that values beyond 32 bits reach the
    // address text whole. For a port of 5000 the second case asks for 4294972296.
    struct Case {
        long port;
        long expected;
    };
    // 2^32 above the port would reach it again if the number were cut to 32 bits.
    for (const Case c : {Case{port, 0}, Case{port + (1L << 32), -1}, Case{port - (1L << 32), -1}, Case{-1, -1},
                         Case{65536, -1}}) {
        void* client = new_connection("tcpconnection");
        EXPECT_EQ(call(client, "connect", gensym(("127.0.0.1:" + std::to_string(c.port)).c_str())), c.expected)
            << c.port;
        object_free(client);
    }
    object_free(listener);
}

TEST(Connections, ListeningNeedsAHandlerObject)
{
    TempFolder tmp;
    for (const char* cls : {"tcpconnection", "namedpipeconnection"}) {
        void* listener = new_connection(cls);
        const atom where = std::string(cls) == "tcpconnection" ? long_atom(0) : sym_atom(tmp.path() + "/h");
        // An integer stands where the handler object belongs. start_listening would store its
        // argument as an object, so the message is sent by hand here.
        atom a[2] = {where, long_atom(7)};
        // Accepted connections would have nobody to take them (and leak their descriptors).
        EXPECT_EQ(method_result(object_method(listener, gensym("startlistening"), gensym("startlistening"), 2L, a)),
                  -1)
            << cls;
        object_free(listener);
    }
}

// A handler that stops the listener that handed it the connection.
struct Stopper {
    // Both pointers must be set before listening starts, since the handler may run as soon as a
    // client arrives.
    object ob;
    void* listener;
    std::atomic<int>* stopped;
};

void* stopper_handle(Stopper* x, void* connection)
{
    // The stop can run on the very thread it is to end. Waiting there for that thread to finish
    // would never return, and the count would stay 0.
    if (call(x->listener, "stoplistening") == 0)
        ++*x->stopped;
    object_free(connection);
    return nullptr;
}

TEST(Connections, AHandlerMayStopItsListener)
{
    static kivclass* k = handler_class("connections_test_stopper", sizeof(Stopper), &stopper_handle);
    TempFolder tmp;
    int n = 0;
    for (const char* cls : {"tcpconnection", "namedpipeconnection"}) {
        // Both classes are tried with both ways of calling the handler, four rounds in all.
        for (const long immediate : {1L, 0L}) {
            const std::string what = std::string(cls) + (immediate ? " on the listen thread" : " on its own thread");
            std::atomic<int> stopped{0};
            auto* handler = static_cast<Stopper*>(object_alloc(k));
            handler->stopped = &stopped;
            handler->listener = new_connection(cls);
            object_attr_setlong(handler->listener, gensym("handleimmediate"), immediate);
            const bool tcp = std::string(cls) == "tcpconnection";
            const std::string name = tmp.path() + "/s" + std::to_string(n++);
            ASSERT_EQ(start_listening(handler->listener, tcp ? long_atom(0) : sym_atom(name), handler), 0) << what;
            // A pipe listener is reached through a namedpipewrapper, a tcp listener through an
            // object of its own class.
            void* client = new_connection(tcp ? "tcpconnection" : "namedpipewrapper");
            if (tcp) {
                const int port = static_cast<t_tcpconnection*>(handler->listener)->state->socket->port();
                ASSERT_EQ(call(client, "connect", gensym(("127.0.0.1:" + std::to_string(port)).c_str())), 0) << what;
            } else {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (call(client, "openexisting", gensym(name.c_str())) != 0 &&
                       std::chrono::steady_clock::now() < end)
                    usleep(1000);
            }
            // The pipe listener hands over a connection only after reading something from it, so
            // the client must send. For tcp the connect alone is enough.
            char hello[] = "x\n";
            if (tcp)
                call(client, "write", hello, reinterpret_cast<void*>(2L));
            else
                call(client, "write", hello, reinterpret_cast<void*>(2L), reinterpret_cast<void*>(1000L));
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The handler runs on another thread, so the test polls its counter. A stop that hangs
            // shows up as 0 after ten seconds.
            while (stopped.load() == 0 && std::chrono::steady_clock::now() < end)
                usleep(1000);
            EXPECT_EQ(stopped.load(), 1) << what;
            object_free(client);
            // The handler object is freed after the listener that refers to it, and the counter,
            // declared earlier in the round, outlives both.
            object_free(handler->listener);
            object_free(handler);
        }
    }
}

TEST(TcpConnection, ALocalListenerWithAFullQueueIsNotReached)
{
    TempFolder tmp;
    const std::string path = tmp.path() + "/full";
    // A plain socket and not a listener object, because the listener would accept clients and
    // empty the queue.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // On Linux a backlog of 0 still lets one connection wait, so the first client can get in and
    // later ones find the queue full.
    ASSERT_EQ(listen(fd, 0), 0);  // never accepts
    std::vector<void*> clients;
    long refused = 0;
    for (int i = 0; i < 4; i++) {
        void* c = new_connection("tcpconnection");
        object_attr_setlong(c, gensym("wantsprefix"), 0);
        // Either result is accepted for a single client, but it must be true: after a failure the
        // object says it is not connected, and after a success a byte can be sent.
        if (call(c, "connect", gensym(path.c_str())) != 0) {
            refused++;
            EXPECT_EQ(call(c, "isconnected"), 0);
        } else {
            char byte[] = "x";
            EXPECT_EQ(call(c, "write", byte, reinterpret_cast<void*>(1L)), 1) << "connected, yet cannot send";
        }
        clients.push_back(c);
    }
    // At least one of the four must have met the full queue, or the failure branch was never
    // tried.
    EXPECT_GT(refused, 0);
    for (void* c : clients)
        object_free(c);
    close(fd);
}

}  // namespace
}  // namespace kiv::test
