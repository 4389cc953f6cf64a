// At start-up of the editing environment: what a crashed run left is offered back.
#pragma once

namespace kiv::app {

// Takes the record a crashed run left and, as the preference "crashrecovery" says, restores its
// patchers' edits ("Always"), asks first ("Ask": "Restore" or "Discard"), or deletes its logs.
void offer_recovery();
// In a run that cannot ask: what a crashed run left is written back at the end, for the next.
void keep_recovery();

}  // namespace kiv::app
