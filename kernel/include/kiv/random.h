/* Random numbers: a process-wide seed source and the small xoshiro256+ generator. */
#ifndef KIV_RANDOM_H
#define KIV_RANDOM_H

#include "kiv/types.h"

KIV_BEGIN_C

/* State of one xoshiro256+ generator, owned by its user. All zero yields only zeros. */
typedef struct random_xoshiro256_state {
    uint64_t s[4];
} random_xoshiro256_state;

/* A 32-bit seed that differs from run to run (MT19937 seeded once from the system). */
t_uint32 rand_make_seed(void);

/* Fills the state from the seed; a seed of 0 takes one from the timer. Returns the seed used. */
uint64_t random_xoshiro256_seed(uint64_t seed, random_xoshiro256_state* state);
/* Next value in [0, 2^60). */
uint64_t random_xoshiro256_nextint(random_xoshiro256_state* state);
/* Next value in [0, 1), 53 bits. */
double random_xoshiro256_nextdouble_unipolar(random_xoshiro256_state* state);

KIV_END_C

#endif
