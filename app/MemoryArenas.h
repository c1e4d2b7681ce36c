#pragma once

// Keeps the allocator to two heaps for the whole process. By default every
// thread that allocates may get a heap of its own; in a lesson each media
// peer brings several streaming threads, and their half-used heaps made up
// about a tenth of a six-person lesson's memory. Called first thing in main.
void limitMemoryArenas();
