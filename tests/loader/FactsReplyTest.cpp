#include <gtest/gtest.h>

#include <string>

#include "loader/FactsReply.h"
#include "support/TestSupport.h"

namespace {

MeasuredFacts someFacts() {
    MeasuredFacts facts;
    facts.measured = true;
    facts.size = {12.245000457763672, 0.1, 3.0333};
    facts.triangles = 4000000000u;
    facts.volume = -278.49123456789012;
    facts.closed = true;
    facts.fingerprint = std::string(60, 'a') + "09f3";
    return facts;
}

TEST(FactsReply, MeasuredFactsComeBackExactly) {
    const MeasuredFacts sent = someFacts();
    const DecodedFacts decoded = decodeFactsReply(encodeFactsReply(sent));
    ASSERT_TRUE(decoded.valid) << decoded.problem;
    EXPECT_TRUE(decoded.facts.measured);
    EXPECT_EQ(decoded.facts.size, sent.size);
    EXPECT_EQ(decoded.facts.triangles, sent.triangles);
    EXPECT_EQ(decoded.facts.volume, sent.volume);
    EXPECT_EQ(decoded.facts.closed, sent.closed);
    EXPECT_EQ(decoded.facts.fingerprint, sent.fingerprint);
}

TEST(FactsReply, AFailureComesBackOnOneLine) {
    MeasuredFacts failed;
    failed.problem = "Unable to open file\n\"x.stl\".";
    const DecodedFacts decoded = decodeFactsReply(encodeFactsReply(failed));
    ASSERT_TRUE(decoded.valid) << decoded.problem;
    EXPECT_FALSE(decoded.facts.measured);
    EXPECT_EQ(decoded.facts.problem, "Unable to open file \"x.stl\".");
}

struct RefusedCase {
    std::string name;
    std::string text;
};

class RefusedFactsReply : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFactsReply, IsNoReply) {
    const DecodedFacts decoded = decodeFactsReply(GetParam().text);
    EXPECT_FALSE(decoded.valid);
    EXPECT_FALSE(decoded.problem.empty());
}

std::string replaced(const std::string& line, const std::string& by) {
    std::string text = encodeFactsReply(someFacts());
    const std::size_t at = text.find(line);
    const std::size_t end = text.find('\n', at);
    return text.replace(at, end + 1 - at, by);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedFactsReply,
    testing::Values(RefusedCase{"Empty", ""},
                    RefusedCase{"CutShort", encodeFactsReply(someFacts()).substr(0, 40)},
                    RefusedCase{"WrongFirstLine", "meshkeep-facts 2\nproblem x\n"},
                    RefusedCase{"NoVolume", replaced("volume", "")},
                    RefusedCase{"TwoVolumes", replaced("volume", "volume 1\nvolume 2\n")},
                    RefusedCase{"VolumeNotANumber", replaced("volume", "volume nan\n")},
                    RefusedCase{"SizeOfTwoNumbers", replaced("size", "size 1 2\n")},
                    RefusedCase{"NegativeTriangles", replaced("triangles", "triangles -1\n")},
                    RefusedCase{"ClosedNotABit", replaced("closed", "closed 2\n")},
                    RefusedCase{"ShortFingerprint", replaced("fingerprint", "fingerprint abc\n")},
                    RefusedCase{"UnknownLine", encodeFactsReply(someFacts()) + "colour red\n"},
                    RefusedCase{"FactsAfterAProblem", "meshkeep-facts 1\nproblem x\nvolume 1\n"}),
    testing_support::CaseName());

}  // namespace
