// The records of the remote-object server, shared by its source files.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "connections/connection_classes.h"
#include "kiv/connections.h"

namespace kiv::remote {

struct t_kivservercontext;

// An object handed to a peer: the symbol bound to it, whether the server owns it, and the
// peer's process (only that peer may use or free the id).
struct ServerObject {
    symbol* sym = nullptr;
    bool owned = false;
    long peer = -1;
};

// What one peer may take of the server.
struct ServerLimits {
    size_t max_connections = 64;  // more at once are refused
    int request_ms = 30000;       // a whole request must arrive within this
    int idle_ms = 2000;           // a peer still connected this long after its reply is dropped
};
ServerLimits& server_limits();

struct ServerState {
    std::map<t_atom_long, ServerObject> ids;  // main thread only
    t_atom_long next_id = 1;
    object* listener = nullptr;
    symbol* remote_url = nullptr;
    std::mutex lock;  // the queue, the active connections, client completion
    std::condition_variable cond;
    std::deque<t_kivservercontext*> queue;
    std::vector<t_kivservercontext*> finished;  // served, their clients gone: freed on the main thread
    std::set<connections::t_tcpconnection*> active;
    bool closing = false;
    t_qelem* service = nullptr;
    t_qelem* listen = nullptr;  // starts the listener on the main thread
    atom listen_where{};        // the port or socket name it listens on
};

struct t_kivserver {
    object ob;
    ServerState* st;
    atom startparam;
};

struct t_kivservercontext {
    object ob;
    t_kivserver* server;
    connections::t_tcpconnection* connection;
    long peer;                  // the peer's process
    std::string* request_name;  // the selector as sent (it may name no symbol)
    std::string* request_args;  // the argument text as sent
    symbol* selector;           // null when no such symbol exists
    long argc;
    atom* argv;
    t_atom_long flags;
    t_atom_long contentlength;
    char* content;
    std::mutex* lock;
    std::condition_variable* cond;
    bool done;
    bool replied;
    bool reply_failed;
};

kivclass* kivservercontext_class();
t_kivserver* current_server();
// Processes one request on the main thread.
void process_context(t_kivservercontext* c);
// Replies on the context's connection.
t_kiv_err reply(t_kivservercontext* c, const char* selector, long argc, atom* argv, t_atom_long contentlength,
                const char* content);
// One of the six request selectors.
bool is_request(symbol* s);
// Parses a request's arguments without making a symbol of any word: a word is its existing
// symbol, or the empty symbol. 0 or -1.
long parse_request(symbol* selector, const std::string& args, long* argc, atom** argv);
struct ReadMessage;
// Reads one message on a connection (any thread); 0 or -1.
long read_peer_message(void* connection, ReadMessage& m, bool want_content);
// Sends one message whose selector is given as text.
t_kiv_err send_message(void* connection, const char* selector, long argc, atom* argv, t_atom_long flags,
                       t_atom_long contentlength, const char* content);
// The process of the peer whose request is being served on this thread; -1 outside requests.
long current_peer();
// Sets up the client's proxy class.
void client_init();
// The remote mode given at start-up.
long remote_mode();
const std::string& remote_commandline();

}  // namespace kiv::remote
