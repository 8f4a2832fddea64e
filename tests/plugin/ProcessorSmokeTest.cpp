/*
 * Prepares a processor, renders 4800 samples without notes and expects only finite output.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace pelimor;

TEST (ProcessorSmoke, ConstructsAndRenders)
{
    test::ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    const auto out = harness.render (4800);
    EXPECT_TRUE (test::allFinite (out));
}
