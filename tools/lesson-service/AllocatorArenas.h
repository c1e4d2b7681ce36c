#pragma once

namespace lessonservice {

// Bounds the address space the memory allocator reserves for the threads of
// a process that serves many connections at once, so that an address-space
// limit is reached by what the process uses, not by what it reserved. Call
// first thing in main, before any thread starts.
void shareAllocatorArenas();

} // namespace lessonservice
