// The pvar box class.
#pragma once

extern "C" void pvar_initclass(void);
