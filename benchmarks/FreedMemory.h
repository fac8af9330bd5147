#pragma once

#if defined(__linux__)
#include <malloc.h>
#endif

// Gives the memory the process freed back to the system, so that what runs next takes its memory
// afresh, page by page, as a new process does, rather than reusing what a previous repetition
// left. Call it outside the timing.
inline void giveFreedMemoryBack() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
