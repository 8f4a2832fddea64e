#pragma once

// Marks the kernels' small per-block helpers: inlined even where the compiler would rather call,
// so that their vectors stay in registers.
#if defined(__GNUC__) || defined(__clang__)
    #define PELIMOR_KERNEL_INLINE inline __attribute__ ((always_inline))
#else
    #define PELIMOR_KERNEL_INLINE inline
#endif
