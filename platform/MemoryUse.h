#pragma once

namespace tarn {

// Large blocks (the columns of a history of a million events, a review's
// rows) get pages of their own that go back to the system when they are
// freed. Without it the C library raises its threshold for that after the
// first large block is freed, later histories are carved out of the heap,
// and a window that loads the history again holds the memory of both loads.
// Called first thing in a program's main().
void returnLargeBlocksOnFree();

// Gives the pages of freed memory back to the system (smaller blocks that
// a large load left scattered in the heap): called once such a load has
// been released.
void returnFreedMemory();

} // namespace tarn
