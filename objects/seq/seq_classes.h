// Set-up of the sequencer box classes: each makes its class once and registers it in "box".
#pragma once

namespace kiv::seq {

void seq_initclass();

}  // namespace kiv::seq
