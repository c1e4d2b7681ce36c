#include "tools/lesson-service/AllocatorArenas.h"

#include <malloc.h>

#include <cstdlib>

namespace lessonservice {

void shareAllocatorArenas()
{
    // The allocator gives each thread that allocates an arena of its own, up
    // to eight per core, and each arena reserves 64 MiB of address space: a
    // few dozen connections answered at once reserve gigabytes, and under an
    // address-space limit allocations fail while little memory is in use.
    // Two arenas shared by every thread reserve one 64 MiB heap beyond the
    // main one however many connect: a thousand connections then take about
    // 350 MiB of address space, most of it their 256 KiB stacks. Connection
    // threads mostly wait on their sockets and a request's allocations are
    // brief, so sharing the arenas' locks costs them little. A bound the
    // operator set (MALLOC_ARENA_MAX) is kept.
    constexpr int kArenas { 2 };
    if (!std::getenv("MALLOC_ARENA_MAX"))
        ::mallopt(M_ARENA_MAX, kArenas);
}

} // namespace lessonservice
