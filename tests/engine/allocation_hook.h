#pragma once

namespace velmora::testing {

// Watches the allocations that may fail (the nothrow forms of new) in this test binary: counts
// them, and while a NothrowFailure is alive refuses them, as a device out of memory would.
int NothrowAllocationCount();

class NothrowFailure {
 public:
  NothrowFailure();
  ~NothrowFailure();
  NothrowFailure(const NothrowFailure&) = delete;
  NothrowFailure& operator=(const NothrowFailure&) = delete;
};

}  // namespace velmora::testing
