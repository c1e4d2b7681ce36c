/*
 * Caps glibc's malloc arenas at two through mallopt.
 */
#include "app/MemoryArenas.h"

#include <malloc.h>

void limitMemoryArenas() { ::mallopt(M_ARENA_MAX, 2); }
