/*
 * Replaces the ordinary global operator new and delete with malloc and free, counting each request
 * and failing a chosen one. The throwing forms turn a null from Allocate into std::bad_alloc,
 * while the nothrow forms return it. The counter and the countdown are shared by all threads.
 */
#include "tests/video/support/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace velmora::testing {
namespace {

std::atomic<std::uint64_t> g_allocations{0};
// Negative means disarmed. From 2, two allocations pass, the third finds 0 and fails, and the
// countdown rests at -1.
std::atomic<int> g_fail_countdown{-1};

void* Allocate(std::size_t size) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  int countdown = g_fail_countdown.load(std::memory_order_relaxed);
  while (countdown >= 0) {
    // A failed exchange reloads countdown, so racing threads each consume a different value and
    // just one sees 0.
    if (g_fail_countdown.compare_exchange_weak(countdown, countdown - 1)) {
      if (countdown == 0) return nullptr;
      break;
    }
  }
  // malloc(0) may return null, which would look like a failed allocation.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

std::uint64_t AllocationCount() {
  return g_allocations.load();
}

void FailAllocationAfter(int allocations_to_pass) {
  g_fail_countdown.store(allocations_to_pass);
}

}  // namespace velmora::testing

void* operator new(std::size_t size) {
  return velmora::testing::AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return velmora::testing::AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return velmora::testing::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return velmora::testing::Allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
