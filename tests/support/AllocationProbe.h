#pragma once

#include <cstdint>

namespace pelimor::test
{
// Counts the global allocations and frees made on the calling thread while an instance lives.
// The test binaries replace the global operator new and delete to feed it.
class AllocationProbe
{
public:
    AllocationProbe();
    ~AllocationProbe();

    AllocationProbe (const AllocationProbe&) = delete;
    AllocationProbe& operator= (const AllocationProbe&) = delete;

    int64_t allocations() const;
    int64_t frees() const;

private:
    int64_t startAllocations;
    int64_t startFrees;
    bool wasCounting;
};

// Calls made on this thread since the program started (only counted inside a probe's life).
int64_t threadAllocationCount();
int64_t threadFreeCount();
} // namespace pelimor::test
