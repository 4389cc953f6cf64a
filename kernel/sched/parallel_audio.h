// The audio engine's side of high-priority parallel work: the object bound to "dsp", when any,
// answers "audiothreadcount", "audiothreadjoin" and "audiothreadleave".
#ifndef KIV_SCHED_PARALLEL_AUDIO_H
#define KIV_SCHED_PARALLEL_AUDIO_H

namespace kiv::sched {

// Threads the engine allows for high-priority work; the physical core count without an engine
// or when it answers 0 or less.
long audio_thread_count();
// Joins the calling thread to the engine's thread group; the engine's token (null without one).
void* audio_thread_join();
void audio_thread_leave(void* token);

// When on (default off), the program counts as hosted as a plug-in: medium and high tasks get no
// private pool and run single-threaded.
void parallel_set_plugin_host(bool on);
bool parallel_tasks_own_pools();

}  // namespace kiv::sched

#endif
