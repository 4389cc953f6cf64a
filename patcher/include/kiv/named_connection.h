/* Named connections: objects with no cord between them meet through a shared name. One server
   per name and a chain of clients; the clients hold the chain and give the function that walks
   it. Clients hear "newserver" and "freeserver" as (client, server, 0). */
#ifndef KIV_NAMED_CONNECTION_H
#define KIV_NAMED_CONNECTION_H

#include "kiv/export.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The client's next client (null at the end); stores the address of the client's link field
   into *link. */
typedef void* (*t_connection_nextfn)(void* client, void*** link);

/* Longest part of a name that tells connections apart. */
#define CONNECTION_NAME_MAX 247

KIV_EXPORT void connection_server(object* server, symbol* name);
/* The current server (null when none yet), or (object*)-1 when the server's class is not
   `classname`; a client already in the chain is not added again. */
KIV_EXPORT object* connection_client(object* client, symbol* name, symbol* classname, t_connection_nextfn next);
/* Calls the selector's method of every client with (client, server, argument); only the
   registered server may send. */
KIV_EXPORT void connection_send(object* server, symbol* name, symbol* selector, void* argument);
KIV_EXPORT void connection_delete(object* x, symbol* name);

/* The connection held by the name's ".connect" symbol, or null. */
KIV_EXPORT object* connection_find(symbol* name);

KIV_END_C

#endif
