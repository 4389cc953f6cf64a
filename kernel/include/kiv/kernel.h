/* The Kiv plug-in interface: everything an external may call or see. */
#ifndef KIV_KERNEL_H
#define KIV_KERNEL_H

#include "kiv/types.h"
#include "kiv/symbol.h"
#include "kiv/atom.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "kiv/systimer.h"
#include "kiv/random.h"
#include "kiv/systime.h"
#include "kiv/object.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/linklist.h"
#include "kiv/hashtab.h"
#include "kiv/atomarray.h"
#include "kiv/string.h"
#include "kiv/text.h"
#include "kiv/binbuf.h"
#include "kiv/dictionary.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/qelem.h"
#include "kiv/quittask.h"
#include "kiv/schedule.h"
#include "kiv/lockfreequeue.h"
#include "kiv/commonsyms.h"
#include "kiv/translate.h"
#include "kiv/core.h"

#endif
