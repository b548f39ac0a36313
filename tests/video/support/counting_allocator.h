#pragma once

#include <cstdint>

namespace velmora::testing {

// The test binary that links counting_allocator.cpp routes every operator new through a
// counter, and can make one of the next allocations fail.
std::uint64_t AllocationCount();
// The allocation after `allocations_to_pass` more succeed fails (nothrow forms give null,
// the others throw std::bad_alloc); a negative value fails none.
void FailAllocationAfter(int allocations_to_pass);

}  // namespace velmora::testing
