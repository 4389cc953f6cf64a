/* The machine and the process, for externals and the support information: the operating
   system's version, processors, memory, process name and identifier, host name, arguments and
   environment; and the start-up log of the system. */
#ifndef KIV_SYSINFO_H
#define KIV_SYSINFO_H

#include "kiv/types.h"

KIV_BEGIN_C

struct _atomarray;
struct _dictionary;

/* Logs the system at info level ("Running on %s", the processor count, memory, process name). */
void sysinfo_init(void);
/* "Linux <system version> <machine>", at most 511 characters, in one buffer of the program
   that each call fills again. */
KIV_EXPORT const char* sysinfo_getosversionstring(void);
/* The kernel release packed as decimal digits, two a byte: major in bits 16-23, minor in
   8-15, patch in 0-7 (6.1.12 gives 0x060112); each part above 99 reads 99. */
KIV_EXPORT t_atom_long sysinfo_gestalt_get_sysv(void);
/* The three parts of the kernel release (any pointer may be null). */
KIV_EXPORT void sysinfo_gestalt_get_sysvers(t_atom_long* major, t_atom_long* minor, t_atom_long* patch);
/* The distribution's name and the kernel release, as "<name> (kernel <release>)" ("Linux
   <release>" without an os-release file). */
KIV_EXPORT symbol* sysinfo_gestalt_get_systemversion(void);
KIV_EXPORT t_atom_long sysinfo_gestalt_get_pid(void);
KIV_EXPORT symbol* sysinfo_gestalt_get_processname(void);
KIV_EXPORT t_atom_long sysinfo_gestalt_get_processorcount(void);
KIV_EXPORT t_atom_ulong sysinfo_gestalt_get_physicalmemory(void);
KIV_EXPORT symbol* sysinfo_gestalt_get_hostname(void);
/* A new atom array owning one string object per argument, the program's path first; null when
   there are none. */
KIV_EXPORT struct _atomarray* sysinfo_gestalt_get_arguments(void);
/* A new dictionary with one entry per environment variable, its value read as atoms (quoted
   first when it holds a blank; at most 256 atoms); null when the environment is empty. */
KIV_EXPORT struct _dictionary* sysinfo_gestalt_get_environment(void);
/* The environment's entry of one variable, as the dictionary above stores it; for tests. */
void sysinfo_environment_append(struct _dictionary* d, const char* name, const char* value);
/* The application's name. */
KIV_EXPORT const char* sysinfo_getappname(void);
/* "x64". */
KIV_EXPORT const char* sysinfo_getarchitecture(void);

KIV_END_C

#endif
