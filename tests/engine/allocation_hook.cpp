// Replaces the nothrow forms of operator new for the whole test binary. They go through the
// ordinary throwing forms, so every block is still freed by the matching delete.
#include "tests/engine/allocation_hook.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace velmora::testing {
namespace {

std::atomic<int> g_count{0};
std::atomic<int> g_failing{0};

bool Refuse() {
  g_count.fetch_add(1, std::memory_order_relaxed);
  return g_failing.load(std::memory_order_relaxed) > 0;
}

}  // namespace

int NothrowAllocationCount() {
  return g_count.load(std::memory_order_relaxed);
}

NothrowFailure::NothrowFailure() {
  g_failing.fetch_add(1, std::memory_order_relaxed);
}

NothrowFailure::~NothrowFailure() {
  g_failing.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace velmora::testing

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (velmora::testing::Refuse()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (velmora::testing::Refuse()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
