#pragma once

// Replaces the global operator new of the test executable, so that a test can make every
// allocation above a size fail. Include it in one source file of an executable only.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocationlimit {
inline std::atomic<std::size_t> largest { 0 }; // 0: no limit
} // namespace allocationlimit

// While alive, allocations of more than `bytes` throw std::bad_alloc.
class RefuseAllocations final
{
public:
    explicit RefuseAllocations(std::size_t bytes) { allocationlimit::largest = bytes; }
    ~RefuseAllocations() { allocationlimit::largest = 0; }
    RefuseAllocations(const RefuseAllocations &) = delete;
    RefuseAllocations &operator=(const RefuseAllocations &) = delete;
};

namespace allocationlimit {
inline void *allocate(std::size_t n, std::size_t alignment = 0)
{
    const std::size_t limit = largest.load(std::memory_order_relaxed);
    if (limit != 0 && n > limit)
        throw std::bad_alloc();
    void *p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        const std::size_t rounded = (n + alignment - 1) / alignment * alignment;
        p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    } else {
        p = std::malloc(n == 0 ? 1 : n);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace allocationlimit

void *operator new(std::size_t n)
{
    return allocationlimit::allocate(n);
}
void *operator new[](std::size_t n)
{
    return allocationlimit::allocate(n);
}
void *operator new(std::size_t n, std::align_val_t a)
{
    return allocationlimit::allocate(n, std::size_t(a));
}
void *operator new[](std::size_t n, std::align_val_t a)
{
    return allocationlimit::allocate(n, std::size_t(a));
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
// The non-throwing forms too (the standard library's temporary buffers use them), so that
// every allocation and its release meet the same allocator.
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return allocationlimit::allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return allocationlimit::allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
    try {
        return allocationlimit::allocate(n, std::size_t(a));
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
    try {
        return allocationlimit::allocate(n, std::size_t(a));
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}
