#pragma once

namespace kiv::patcherview {

// Defines "probeenable" and "eventprobing" with the preference store, once per program.
void define_probe_preferences();

}  // namespace kiv::patcherview
