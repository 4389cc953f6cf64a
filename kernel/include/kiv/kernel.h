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

#endif
