// The outside audio engine: the shared object "KivAudioAPI.so" in the application's private
// library folder ("lib" beside the program), started with z_sysinit(0) and kept loaded until
// shutdown.
#pragma once

#include <string>

namespace kiv::app {

// Loads and starts the engine; each failure posts one console line and start-up goes on.
void ad_load_zuk();
// The same from the given folder (tests).
void ad_load_zuk_from(const std::string& folder);
// Unloads the engine, when one was loaded.
void ad_release_zuk();

}  // namespace kiv::app
