// The floating-point environment every computation of the programs runs in.
//
// Arithmetic is done in the x87 extended format (x86-64 `long double`:
// 64-bit significand, 15-bit exponent), rounding to nearest with ties to even;
// a value is rounded to double only where a double is stored.
//
// Invalid operations, divisions by zero and overflows (also an overflow when a
// result is stored into a double) must end the computation with EInvalidOp,
// EZeroDivide or EOverflow instead of yielding an infinity or a NaN. We keep
// the hardware exceptions masked and test the x87 status flags instead:
// signals from hardware traps cannot be turned into C++ exceptions safely,
// least of all on worker threads. A computation therefore runs in two gears:
//
//  * fast: the kernel runs unchecked, and its flags are tested once at the
//    end (per pixel). Flags are sticky, so nothing is missed.
//  * exact: only when the fast run raised a flag, the same kernel runs again
//    with a test after every operation (FloatCheck::Each). It throws at the
//    operation that would have trapped first, so the error reported is the
//    one a trapping environment reports.
//
// Kernels are written once as templates over the check policy, and every
// value they compute passes through Policy::Op(), which also keeps the
// compiler from moving the arithmetic across the flag tests.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/errors.h"

enum class FloatFault : std::uint8_t { None, InvalidOp, ZeroDivide, Overflow };

// Sets the calling thread's environment: x87 precision 64 bits, round to
// nearest, exceptions masked (we test flags); SSE likewise round to nearest.
// Every thread that computes calls it once (the render workers do).
void SetFloatEnvironment();

// x87 status flags of the three faults we report (IE, ZE, OE).
inline constexpr std::uint16_t kX87FaultFlags = 0x0001 | 0x0004 | 0x0008;

inline void ClearFloatFlags()
{
    asm volatile("fnclex" ::: "memory");
}

inline std::uint16_t FloatStatusWord()
{
    std::uint16_t sw;
    asm volatile("fnstsw %0" : "=am"(sw) : : "memory");
    return sw;
}

inline bool FloatFaultPending()
{
    return (FloatStatusWord() & kX87FaultFlags) != 0;
}

// The fault named by the pending flags. Only meaningful when the flags were
// cleared before a single operation; with several flags the invalid operation
// wins, then the division by zero, then the overflow.
FloatFault PendingFloatFault();

[[noreturn]] void RaiseFloatFault(FloatFault fault);

// The fault an EMathError stands for (None for any other exception).
FloatFault FaultOf(const EMathError& error);

// Makes the compiler take `v` as changed in memory at this point: whatever
// is computed from it is computed after, so nothing is formed from a copy
// of it before the fault flags were cleared.
template <class T>
inline void ReadBackAfterHere(T& v)
{
    asm volatile("" : "+m"(v));
}

namespace FloatCheck {

// Forces a computed value to exist before the next volatile asm (a flag test)
// runs, without a store to memory.
template <class T>
inline void Materialize(T& v)
{
    if constexpr (std::is_same_v<T, long double>)
        asm volatile("" : "+t"(v));
    else if constexpr (std::is_floating_point_v<T>)
        asm volatile("" : "+x"(v));
    else
        asm volatile("" : "+r"(v));
}

// Fast gear: no test, only the ordering barrier.
struct None {
    template <class T>
    static inline T Op(T v)
    {
        Materialize(v);
        return v;
    }
};

// Exact gear: a test after every operation; throws at the first fault.
struct Each {
    template <class T>
    static inline T Op(T v)
    {
        Materialize(v);
        if (FloatFaultPending())
            RaiseFloatFault(PendingFloatFault());
        return v;
    }
};

} // namespace FloatCheck

// The kernels' arithmetic without barriers, for the fast rows (the argument is
// in core/render/plot_rows.h, "The fast rows"): the compiler may schedule the
// operations freely. Only for code whose flags are cleared before and tested
// after, with its inputs and outputs passing through memory on either side of
// those tests.
struct FreeOrder {
    template <class T>
    static inline T Op(T v)
    {
        return v;
    }
};

// Runs `kernel(FloatCheck::None{})` with clean flags and returns its result;
// if a fault flag is raised, clears the flags and runs
// `kernel(FloatCheck::Each{})`, which throws the first fault. Should the exact
// run not throw (a kernel that forgot a check), the pending fault is thrown.
template <class Kernel>
inline auto RunChecked(Kernel&& kernel)
{
    ClearFloatFlags();
    auto result = kernel(FloatCheck::None{});
    if (__builtin_expect(FloatFaultPending(), 0)) {
        const FloatFault fault = PendingFloatFault();
        ClearFloatFlags();
        kernel(FloatCheck::Each{});
        RaiseFloatFault(fault);
    }
    return result;
}

// Runs `kernel(FloatCheck::Each{})` with clean flags, as the exact gear of
// RunChecked runs it, and returns the fault that ended it (None when it ran
// to its end) instead of throwing it: a tracer that records what the kernel
// computes keeps the values formed before the fault. `RaiseFloatFault` of
// the result throws the very exception RunChecked would have thrown.
template <class Kernel>
inline FloatFault RunCheckedCatching(Kernel&& kernel)
{
    ClearFloatFlags();
    try {
        kernel(FloatCheck::Each{});
        if (FloatFaultPending())
            RaiseFloatFault(PendingFloatFault());
    } catch (const EMathError& error) {
        ClearFloatFlags();
        return FaultOf(error);
    }
    return FloatFault::None;
}

// The observer of a kernel loop that nobody watches. The loops of the
// kernels take an observer that is shown every iterate as soon as it is
// formed; the renders pass this one, which compiles away, and the tracers
// one that records.
struct NoIterates {
    template <class T>
    void operator()(const T&) const
    {
    }
};

// D(e): an extended value rounded to double, as a store into a double does.
template <class P>
inline double StoreDouble(long double v)
{
    return P::Op(static_cast<double>(v));
}
