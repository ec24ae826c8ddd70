/*
 * Checks that ReadFrameRate and ReadAspect turn rate and aspect texts into fractions in lowest
 * terms, that they refuse malformed or non-positive texts without touching the output, and that
 * FrameRateOf turns a number into a ratio.
 */
#include "media/ratio.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(Ratio, ReadsRatesAndAspectsInTheUsualForms) {
    struct Case {
        const char* text;
        int numerator;
        int denominator;
    } const rates[] = {
        {"30000/1001", 30000, 1001}, {"30000:1001", 30000, 1001}, {"25", 25, 1}, {"23.976", 2997, 125},
        {"12.5", 25, 2}, {"ntsc", 30000, 1001}, {"50/2", 25, 1},
    };
    // Decimals become exact fractions in lowest terms: "23.976" is 23976/1000, divided by 8 to
    // 2997/125, and "50/2" reduces to 25/1.
    for (const Case& c : rates) {
        Ratio rate;
        EXPECT_TRUE(ReadFrameRate(c.text, &rate)) << c.text;
        EXPECT_EQ(rate.numerator, c.numerator) << c.text;
        EXPECT_EQ(rate.denominator, c.denominator) << c.text;
    }
    const Case aspects[] = {{"16:9", 16, 9}, {"4/3", 4, 3}, {"2.39:1", 239, 100}, {"1.85", 37, 20}, {"32:18", 16, 9}};
    for (const Case& c : aspects) {
        Ratio aspect;
        EXPECT_TRUE(ReadAspect(c.text, &aspect)) << c.text;
        EXPECT_EQ(aspect.numerator, c.numerator) << c.text;
        EXPECT_EQ(aspect.denominator, c.denominator) << c.text;
    }
    for (const char* bad : {"", "0", "-25", "30:0", "1+1", "25fps", "30/1001/2", "1e3", "nonsense", "0:1"}) {
        // Starting from 7/1 makes any write by a refused text visible.
        Ratio rate{7, 1};
        EXPECT_FALSE(ReadFrameRate(bad, &rate)) << bad;
        EXPECT_EQ(rate.Text(), "7/1") << bad;
    }
    for (const char* bad : {"", "16x9", "16:0", "ntsc", "-4:3"}) {
        Ratio aspect;
        EXPECT_FALSE(ReadAspect(bad, &aspect)) << bad;
    }
    // 29.97 gives 2997/100 here, while a zero rate yields a ratio that reports itself as not
    // given.
    EXPECT_EQ(FrameRateOf(29.97).Text(), "2997/100");
    EXPECT_EQ(FrameRateOf(60).Text(), "60/1");
    EXPECT_FALSE(FrameRateOf(0).given());
}

}  // namespace
}  // namespace lumora
