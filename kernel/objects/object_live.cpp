// The live-object set is defined inline in object_live.h so that object_alloc and freeobject
// reach it without a call.
#include "objects/object_live.h"
