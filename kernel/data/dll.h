// Linked elements ("dll"): the records of the object layer's intrusive doubly linked chains
// (an outlet's connections). The chain's user keeps the head and guards the chain; elements
// have no lock and do not know their chain.
#pragma once

#include "messages/outlet_internal.h"

extern "C" {

// A new element in front of next (which may be null): its next is next, next's previous is
// the new element; payload and flags are null.
t_dll* dll_new(t_dll* next);
// Class destructor: joins the neighbours (unless the outlet already took the record out of
// its list) and returns the element after it.
t_dll* dll_free(t_dll* x);
// Sends name(a, b, c) to the object stored under name in the element's obex, when there is
// one (an outlet calls it as "monitor" with selector, count and atoms).
void dll_notify(t_dll* x, symbol* name, void* a, void* b, void* c);

}
