/*
 * Tests of the debug trace (trace.h): nothing without a listener, the
 * formatted text with its zero, long texts cut to 1023 bytes.
 */
#include "local_dgram.h"
#include "scratch_env.h"
#include "trace.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qvx::platform;

TEST(Trace, WithoutListenerDoesNothing)
{
    ScratchRuntimeDir scratch;
    EXPECT_FALSE(fs_trace("with %s", "/sub"));
}

TEST(Trace, ListenerGetsFormattedTextWithItsZero)
{
    ScratchRuntimeDir scratch;
    DgramListener listwin;
    ASSERT_TRUE(listwin.bind(kTraceListener));

    // Outside text is an argument: a "%s" inside it stays literal.
    ASSERT_TRUE(fs_trace("map to %s", "/sub/%s/___cat"));
    std::vector<char> got;
    ASSERT_TRUE(listwin.receive(got, 1000));
    const std::string want = "map to /sub/%s/___cat";
    ASSERT_EQ(got.size(), want.size() + 1);
    EXPECT_EQ(got.back(), '\0');
    EXPECT_EQ(std::string(got.data()), want);
}

TEST(Trace, LongTextIsCutTo1023BytesPlusZero)
{
    ScratchRuntimeDir scratch;
    DgramListener listwin;
    ASSERT_TRUE(listwin.bind(kTraceListener));
    std::string longText(5000, 'x');
    ASSERT_TRUE(fs_trace("%s", longText.c_str()));
    std::vector<char> got;
    ASSERT_TRUE(listwin.receive(got, 1000));
    EXPECT_EQ(got.size(), 1024u);
    EXPECT_EQ(got.back(), '\0');
    EXPECT_EQ(std::strlen(got.data()), 1023u);
}
