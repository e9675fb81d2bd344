#pragma once
// Bytes a test's process holds on its heap, for tests of what closing gives
// back; with VQ_HEAP_PROFILE set, the sanitizer prints the largest holders by
// where they were made, which is how a fault of such a test is found.

#include <malloc.h>

#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own statistics (its headers are not installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" void __sanitizer_print_memory_profile(std::size_t top_percent, std::size_t max_number_of_contexts);
#endif

namespace vqtest {

inline std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

inline void ProfileHeap()
{
#if defined(__SANITIZE_ADDRESS__)
    if (std::getenv("VQ_HEAP_PROFILE"))
        __sanitizer_print_memory_profile(90, 40);
#endif
}

}  // namespace vqtest
