// The console data: every posted row, drained from the post queue on the main thread into one
// ordered list that every console view reads, with counts per class, object and device, and
// the notifications that tell views about new rows ("add", "kivwindow_updated", "clear").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/postrow.h"
#include "kiv/types.h"

namespace kiv::app {

struct t_kivwindow;

// Defines the class and makes the global instance (bound to "__kivwindow__"); nothing when it
// exists. Posts made before (and after kivwindow_shutdown) reach only the terminal and the log.
void kivwindow_initclass();
// Frees the global instance (at the program's end).
void kivwindow_shutdown();
// The global instance, or null.
object* kivwindow_global();
// Posts one line into the global instance, made by the first post once the kernel is up
// (kivwindow_open_for_posts); any thread. kivwindow_shutdown waits for the posts in progress.
// False when there was no instance to take the line.
bool kivwindow_post(object* source, long type, long flags, const char* text);
void kivwindow_open_for_posts(bool open);
// A console data object of its own (a view box's), freed with object_free.
t_kivwindow* kivwindow_new_private();

// Posts one text into the console data (any thread): the row is queued for the main thread.
void kivwindow_poststring(t_kivwindow* w, object* source, long type, long flags, const char* text);

// Typed calls of the console data's messages, on any console data object (main thread):
// "getsize"; "getdata" for the row's referent while it is still the object the row was made
// for (null past the end); "getalltext".
t_atom_long kivwindow_size(object* w);
object* kivwindow_referent_at(object* w, t_atom_long index);
std::string kivwindow_alltext(object* w);

// Main-thread operations.
void kivwindow_drain(t_kivwindow* w);          // one pass: at most one chunk of rows
void kivwindow_update_notice(t_kivwindow* w);  // "kivwindow_updated" when rows were added
bool kivwindow_addrows(t_kivwindow* w, Postrow* const* rows, size_t count);
void kivwindow_delete(t_kivwindow* w, const std::vector<Postrow*>& rows);
void kivwindow_clear(t_kivwindow* w);
// Name, ": " (when the row has a name) and text of each row, each ending in a line feed.
std::string kivwindow_gettext(const std::vector<Postrow*>& rows);
const std::vector<Postrow*>& kivwindow_rows(t_kivwindow* w);
// Rows counted per class name, per referent and per device (what the filter menus list).
t_atom_long kivwindow_classcount(t_kivwindow* w, symbol* classname);
t_atom_long kivwindow_objectcount(t_kivwindow* w, object* referent);
t_atom_long kivwindow_devicecount(t_kivwindow* w, object* device);
bool kivwindow_haspatcher(t_kivwindow* w, object* patcher);
// The class names, patchers and referents the rows came from, in table order.
std::vector<symbol*> kivwindow_classes(t_kivwindow* w);
std::vector<object*> kivwindow_patchers(t_kivwindow* w);
std::vector<object*> kivwindow_objects(t_kivwindow* w);
int64_t kivwindow_errorcount(t_kivwindow* w);
int64_t kivwindow_warningcount(t_kivwindow* w);
// Posts lost because the queue was full.
int64_t kivwindow_droppedcount(t_kivwindow* w);
int kivwindow_queuesize(t_kivwindow* w);
// Rows posted and not yet drained.
int kivwindow_pending(t_kivwindow* w);

// The console's settings: slots of the queue (at least 10000) and rows per drain pass (at least
// 128). The setters refuse smaller values (-1).
t_kiv_err kivwindowcontroller_attr_getqueuesize(object* x, void* attr, long* argc, atom** argv);
t_kiv_err kivwindowcontroller_attr_setqueuesize(object* x, void* attr, long argc, atom* argv);
t_kiv_err kivwindowcontroller_attr_getdequeuechunksize(object* x, void* attr, long* argc, atom** argv);
t_kiv_err kivwindowcontroller_attr_setdequeuechunksize(object* x, void* attr, long argc, atom* argv);

}  // namespace kiv::app

KIV_BEGIN_C
// Shows the error in the message bar of the object's patcher window; without a patcher, posts
// it as the object's error.
KIV_EXPORT void object_error_obtrusive(object* x, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
KIV_EXPORT void object_error_obtrusive_va(object* x, const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
KIV_END_C
