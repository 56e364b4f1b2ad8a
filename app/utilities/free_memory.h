#pragma once

namespace zarv {

/// Hands the memory that the allocator keeps free back to the system, so that a large
/// structure freed (a whole catalogue decoded, an index replaced) stops counting in the
/// program's resident memory. It walks the allocator's free lists, which takes a few
/// milliseconds on a large heap: call it on a worker thread, after the structure is gone.
/// Does nothing where the allocator offers no such call.
void returnFreeMemoryToSystem();

} // namespace zarv
