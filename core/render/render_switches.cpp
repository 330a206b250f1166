/*
 * Resolves the render switches from process-wide and environment settings. For the row kernel and
 * the shortcuts an atomic override wins; while it holds kUnset, the environment's choice applies,
 * parsed at first use and then kept. The processor target has no override here: it is the lower of
 * the held target and the environment's cap.
 */
#include "core/render/render_switches.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// A switch set by a test or benchmark; kUnset = follow the environment.
constexpr int kUnset = -1;
std::atomic<int> g_kernel{kUnset};
std::atomic<int> g_shortcuts{kUnset};

RowKernel EnvironmentKernel()
{
    static const RowKernel kernel = ParseRowKernel(std::getenv("PLANEPLOT_KERNEL"));
    return kernel;
}

bool EnvironmentShortcuts()
{
    static const bool on = [] {
        const char* text = std::getenv("PLANEPLOT_SHORTCUTS");
        return text == nullptr || std::strcmp(text, "off") != 0;
    }();
    return on;
}

CpuTarget EnvironmentCpuCap()
{
    static const CpuTarget cap = ParseCpuTargetCap(std::getenv("PLANEPLOT_CPU"));
    return cap;
}

} // namespace

CpuTarget ParseCpuTargetCap(const char* text)
{
    if (text == nullptr)
        return CpuTarget::Avx512;
    return CpuTargetNamed(text).value_or(CpuTarget::Avx512);
}

CpuTarget ActiveCpuTarget()
{
    const CpuTarget held = HeldCpuTarget();
    const CpuTarget cap = EnvironmentCpuCap();
    // Relies on CpuTarget's values rising with capability: an avx2 cap lowers a held Avx512, while
    // a cap above the held target changes nothing.
    return cap < held ? cap : held;
}

bool CpuHasAvx512Kernels()
{
    return ActiveCpuTarget() == CpuTarget::Avx512;
}

RowKernel ParseRowKernel(const char* text)
{
    if (text == nullptr)
        return RowKernel::Auto;
    if (std::strcmp(text, "x87") == 0)
        return RowKernel::X87;
    if (std::strcmp(text, "vector") == 0)
        return RowKernel::Vector;
    if (std::strcmp(text, "reference") == 0)
        return RowKernel::Reference;
    return RowKernel::Auto;
}

RowKernel ActiveRowKernel()
{
    // One load serves both the test and the result, so a store in between cannot turn kUnset into
    // a kernel.
    const int forced = g_kernel.load(std::memory_order_relaxed);
    return forced == kUnset ? EnvironmentKernel() : static_cast<RowKernel>(forced);
}

void SetRowKernel(RowKernel kernel)
{
    // Auto is stored as 0, not as kUnset, so setting Auto still overrides the environment until
    // ResetRowKernel.
    g_kernel.store(static_cast<int>(kernel));
}

void ResetRowKernel()
{
    g_kernel.store(kUnset);
}

bool ReferenceLoopsChosen()
{
    return ActiveRowKernel() == RowKernel::Reference;
}

bool DecidedPixelShortcuts()
{
    const int forced = g_shortcuts.load(std::memory_order_relaxed);
    return forced == kUnset ? EnvironmentShortcuts() : forced != 0;
}

void SetDecidedPixelShortcuts(bool on)
{
    g_shortcuts.store(on ? 1 : 0);
}

void ResetDecidedPixelShortcuts()
{
    g_shortcuts.store(kUnset);
}
