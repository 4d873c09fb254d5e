// The column the engine runs when TIDEWELL_DSP_KERNEL names one it cannot:
// a name of no column, or a column this CPU or its OS cannot run. The choice
// is made once per process, so each case runs in a fresh child process with
// the variable set there, and reports the column the engine took as its exit
// code.

#include "dsp/ChorusEngine.h"
#include "dsp/KernelTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace tidewell;

namespace
{
[[noreturn]] void exitWithTheEnginesColumn (const char* environment)
{
    ::setenv ("TIDEWELL_DSP_KERNEL", environment, 1);
    const ChorusEngine engine (48000.0);
    std::exit (engine.column == kernels::chosen() ? (int) engine.column : 100);
}
} // namespace

TEST (KernelChoice, UnknownOrUnsupportedColumnInTheEnvironmentTakesTheWidestSupported)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto widest = kernels::choose (nullptr);
    ASSERT_TRUE (kernels::supported (widest));

    std::vector<std::string> names { "", "altivec", "AVX2", "sse2 ", "NEON", "reference2" };
    int unsupported = 0;
    for (int c = 0; c < kernels::columnCount; ++c)
        if (! kernels::supported ((kernels::Column) c))
        {
            names.emplace_back (kernels::nameOf ((kernels::Column) c));
            ++unsupported;
        }

    for (const auto& name : names)
    {
        SCOPED_TRACE ("TIDEWELL_DSP_KERNEL='" + name + "'");
        EXPECT_EXIT (exitWithTheEnginesColumn (name.c_str()), ::testing::ExitedWithCode ((int) widest), "");
    }
    if (unsupported == 0)
        std::cout << "every column runs on this machine: no unsupported column to name\n";
}

// The same path with a name it can take: the engine runs exactly that column.
TEST (KernelChoice, SupportedColumnInTheEnvironmentIsTaken)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (int c = 0; c < kernels::columnCount; ++c)
    {
        const auto column = (kernels::Column) c;
        if (! kernels::supported (column))
            continue;
        SCOPED_TRACE (kernels::nameOf (column));
        EXPECT_EXIT (exitWithTheEnginesColumn (kernels::nameOf (column)), ::testing::ExitedWithCode (c), "");
    }
}
