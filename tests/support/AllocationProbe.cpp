/*
 * Replaces the global operator new and delete with malloc-based versions that count calls, and
 * implements the probe that reads those counts. The flag and both counters are thread_local, so a
 * probe sees calls made on its own thread and needs no locking. A probe copies the running totals
 * when it starts, switches counting on and reports differences from its copies, while its
 * destructor puts the flag back.
 */
#include "support/AllocationProbe.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local int64_t allocationCount = 0;
thread_local int64_t freeCount = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocationCount;
    // malloc may return null for a size of 0, which would be taken for a failure below, so one
    // byte is requested instead.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocationCount;
    const auto a = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 64 become 163 / 64 * 64 = 128. A size of 0 stays 0 here and is replaced by one alignment
    // unit in the call.
    size = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, size == 0 ? a : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    if (counting)
        ++freeCount;
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace pelimor::test
{
AllocationProbe::AllocationProbe()
    : startAllocations (allocationCount), startFrees (freeCount), wasCounting (counting)
{
    counting = true;
}

AllocationProbe::~AllocationProbe()
{
    // Restoring the earlier value instead of clearing it keeps an enclosing probe counting after a
    // nested one ends.
    counting = wasCounting;
}

int64_t AllocationProbe::allocations() const { return allocationCount - startAllocations; }
int64_t AllocationProbe::frees() const { return freeCount - startFrees; }

int64_t threadAllocationCount() { return allocationCount; }
int64_t threadFreeCount() { return freeCount; }
} // namespace pelimor::test
