// The kernel's side of the error subscribers.
#pragma once

// Whether any object is subscribed (a hint, read without the list's lock): lets the posting
// path skip naming the source when nobody listens.
bool error_subscribers_any();
