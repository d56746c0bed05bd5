#pragma once

// Marks a function the compiler must inline even where its size rules would keep a call: the
// steps of the circuit that the engine's render loops put one after another, where a call would
// spill every register the diode solve holds and keep the processor from overlapping the steps.
#if defined(__GNUC__) || defined(__clang__)
 #define KORVANE_FORCE_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define KORVANE_FORCE_INLINE __forceinline
#else
 #define KORVANE_FORCE_INLINE inline
#endif
