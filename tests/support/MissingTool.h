#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace KorvaneOD::test
{

/** Whether this run requires every tool the tests use (KORVANE_REQUIRE_ALL_TOOLS=1): scripts/test.sh
    installs them all, so there a missing one is a broken install, not a partial machine. */
inline bool everyToolRequired()
{
    const char* value = std::getenv ("KORVANE_REQUIRE_ALL_TOOLS");
    return value != nullptr && std::string_view (value) == "1";
}

} // namespace KorvaneOD::test

/** Ends the test when something it needs from the machine is missing: skipped, saying why, or
    failed when the run requires every tool (see everyToolRequired). */
#define KORVANE_SKIP_FOR_MISSING_TOOL(why)                                                                \
    do                                                                                                   \
    {                                                                                                    \
        if (::KorvaneOD::test::everyToolRequired())                                                      \
            FAIL() << why << "\n(KORVANE_REQUIRE_ALL_TOOLS=1: this run requires every tool)";            \
        GTEST_SKIP() << why;                                                                             \
    } while (false)
