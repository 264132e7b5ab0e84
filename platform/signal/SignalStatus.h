// Status words of the signal layer. The DSP wrappers keep the last status of
// each filter and transform record; the values follow the signal library the
// wrappers were written for: 0 is success, negative values are errors,
// positive values are warnings (the result was still written).
#pragma once

namespace plat {

constexpr int kSignalOk = 0;
constexpr int kSignalSizeErr = -6;      // a length or order out of range
constexpr int kSignalNullPtrErr = -8;   // a missing buffer or state
constexpr int kSignalMemAllocErr = -9;  // no memory; also "no state yet"
constexpr int kSignalSqrtNegArg = 3;    // square root of a negative value (gives NaN)
constexpr int kSignalLnZeroArg = 7;     // logarithm of 0 (gives -inf)
constexpr int kSignalLnNegArg = 8;      // logarithm of a negative value (gives NaN)

}  // namespace plat
