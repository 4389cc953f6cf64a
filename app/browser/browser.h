/* The browser boxes: the play circle, the results list and its object search client, and the
   objects-by-category list of the palette. Their classes are made by the interface start-up. */
#pragma once

#include "kiv/types.h"

KIV_BEGIN_C

void playcircle_initclass(void);
void results_initclass(void);
void obc_initclass(void);
void objectsearch_initclass(void);

KIV_END_C
