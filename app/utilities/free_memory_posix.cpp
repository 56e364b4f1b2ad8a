// The free memory handed back on POSIX systems: glibc keeps freed blocks in its arenas
// (one per thread that allocated) until malloc_trim; other C libraries have no such call.
#include "utilities/free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zarv {

void returnFreeMemoryToSystem()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace zarv
