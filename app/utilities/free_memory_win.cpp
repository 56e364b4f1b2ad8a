// The free memory handed back on Windows: the process heap gives its free pages back by
// itself; compacting it coalesces what is left.
#include "utilities/free_memory.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace zarv {

void returnFreeMemoryToSystem()
{
    (void)HeapCompact(GetProcessHeap(), 0);
}

} // namespace zarv
