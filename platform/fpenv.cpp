#include "platform/fpenv.h"

#include <xmmintrin.h>

void SetFloatEnvironment()
{
    // 0x037F: all x87 exceptions masked, precision control 11 (64-bit
    // significand), rounding control 00 (nearest, ties to even).
    const std::uint16_t control = 0x037F;
    asm volatile("fldcw %0" : : "m"(control) : "memory");
    // SSE: all exceptions masked, round to nearest, no flush-to-zero or
    // denormals-are-zero, so that doubles keep gradual underflow.
    _mm_setcsr(0x1F80);
    ClearFloatFlags();
}

FloatFault PendingFloatFault()
{
    const std::uint16_t sw = FloatStatusWord();
    if (sw & 0x0001)
        return FloatFault::InvalidOp;
    if (sw & 0x0004)
        return FloatFault::ZeroDivide;
    if (sw & 0x0008)
        return FloatFault::Overflow;
    return FloatFault::None;
}

void RaiseFloatFault(FloatFault fault)
{
    switch (fault) {
    case FloatFault::ZeroDivide:
        throw EZeroDivide();
    case FloatFault::Overflow:
        throw EOverflow();
    case FloatFault::InvalidOp:
    case FloatFault::None:
        break;
    }
    throw EInvalidOp();
}

FloatFault FaultOf(const EMathError& error)
{
    if (dynamic_cast<const EInvalidOp*>(&error))
        return FloatFault::InvalidOp;
    if (dynamic_cast<const EZeroDivide*>(&error))
        return FloatFault::ZeroDivide;
    if (dynamic_cast<const EOverflow*>(&error))
        return FloatFault::Overflow;
    return FloatFault::None;
}
