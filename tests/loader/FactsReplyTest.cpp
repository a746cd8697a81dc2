/*
 * Sends measured facts through their text encoding and back, alone and as frames in a stream, and
 * feeds both decoders text they must refuse. someFacts() supplies the measured facts, and many
 * refused texts are its encoding with one thing changed. A FactsStreamReader remembers how far it
 * has read, so a test hands it the stream from the beginning again, not just the bytes that are
 * new.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/FactsReply.h"
#include "support/TestSupport.h"

namespace {

// 0.1 and 3.0333 have no exact binary form, 4000000000 is above 2147483647 and so beyond a signed
// 32-bit integer, and the fingerprint is 60 + 4 = 64 characters long.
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
    // Doubles are compared exactly, so the text must carry enough digits to give the same double
    // back; 17 significant ones suffice.
    EXPECT_EQ(decoded.facts.size, sent.size);
    EXPECT_EQ(decoded.facts.triangles, sent.triangles);
    EXPECT_EQ(decoded.facts.volume, sent.volume);
    EXPECT_EQ(decoded.facts.closed, sent.closed);
    EXPECT_EQ(decoded.facts.fingerprint, sent.fingerprint);
}

TEST(FactsReply, AFailureComesBackOnOneLine) {
    MeasuredFacts failed;
    // The reply keeps one field to a line. Left in, the line break would end the problem early and
    // make the rest a line of its own, so a space takes its place.
    failed.problem = "Unable to open file\n\"x.stl\".";
    const DecodedFacts decoded = decodeFactsReply(encodeFactsReply(failed));
    // A failure is still a valid reply: valid tells whether the text was understood, measured
    // whether the file was.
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

// Swaps the text from the first match of `line` through its line break for `by`, which must bring
// its own line break. An empty `by` removes the line. `line` must occur in the reply, or replace()
// throws std::out_of_range.
std::string replaced(const std::string& line, const std::string& by) {
    std::string text = encodeFactsReply(someFacts());
    const std::size_t at = text.find(line);
    const std::size_t end = text.find('\n', at);
    return text.replace(at, end + 1 - at, by);
}

// CutShort keeps 40 characters, fewer than the 64 of the fingerprint alone, so the reply cannot be
// whole. A repeated, missing or unknown line is refused just as a bad value is.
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

// Leaves the other fields at their defaults; measured stays false, which makes this a failure.
MeasuredFacts failedFacts(const std::string& problem) {
    MeasuredFacts failed;
    failed.problem = problem;
    return failed;
}

// Three files' frames, the middle one a failure; the ends of the frames within the stream.
struct ThreeFrames {
    ThreeFrames() {
        MeasuredFacts third = someFacts();
        third.closed = false;
        third.size.x = 7.5;
        // The third file differs from the first in closed and size.x, so a reader that mixed up
        // the two would be noticed.
        facts = {someFacts(), failedFacts("no such file"), third};
        for (std::size_t i = 0; i < facts.size(); ++i) {
            stream += encodeFactsFrame(i, facts[i]);
            // frameEnds[i] is one past the last byte of frame i, so it is also the number of bytes
            // needed to read files 0 to i.
            frameEnds.push_back(stream.size());
        }
    }
    std::vector<MeasuredFacts> facts;
    std::string stream;
    std::vector<std::size_t> frameEnds;
};

// Compares a failure's unmeasured fields too: they must come back at their defaults.
void expectSameFacts(const MeasuredFacts& got, const MeasuredFacts& sent) {
    EXPECT_EQ(got.measured, sent.measured);
    EXPECT_EQ(got.problem, sent.problem);
    EXPECT_EQ(got.size, sent.size);
    EXPECT_EQ(got.triangles, sent.triangles);
    EXPECT_EQ(got.volume, sent.volume);
    EXPECT_EQ(got.closed, sent.closed);
    EXPECT_EQ(got.fingerprint, sent.fingerprint);
}

TEST(FactsStream, EveryFileComesBackInItsOrder) {
    const ThreeFrames frames;
    FactsStreamReader reader(3);
    const std::vector<MeasuredFacts> read = reader.readNew(frames.stream);
    EXPECT_FALSE(reader.damaged()) << reader.problem();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(reader.filesRead(), 3u);
    for (std::size_t i = 0; i < read.size(); ++i) {
        expectSameFacts(read[i], frames.facts[i]);
    }
    // Read again, nothing is read twice.
    EXPECT_TRUE(reader.readNew(frames.stream).empty());
}

TEST(FactsStream, AStreamCutAnywhereGivesTheFilesWhoseFramesEndBeforeTheCut) {
    const ThreeFrames frames;
    // Kept through all the cuts, while `reader` below starts afresh at each one.
    FactsStreamReader growing(3);
    std::size_t grownTo = 0;
    for (std::size_t cut = 0; cut <= frames.stream.size(); ++cut) {
        std::size_t whole = 0;
        // With frames ending at 100, 130 and 230, a cut at 129 leaves one whole file and a cut at
        // 130 leaves two: a frame counts as soon as its last byte is there.
        while (whole < frames.frameEnds.size() && frames.frameEnds[whole] <= cut) {
            ++whole;
        }
        FactsStreamReader reader(3);
        EXPECT_EQ(reader.readNew(frames.stream.substr(0, cut)).size(), whole) << cut;
        // An unfinished frame is waited for and is no damage, even when the cut falls inside its
        // header.
        EXPECT_FALSE(reader.damaged()) << cut << ": " << reader.problem();
        // The same stream arriving a byte at a time.
        grownTo += growing.readNew(frames.stream.substr(0, cut)).size();
        // The sum matches only if no file is lost and none is given twice between calls.
        EXPECT_EQ(grownTo, whole) << cut;
        EXPECT_EQ(growing.filesRead(), whole) << cut;
    }
    EXPECT_FALSE(growing.damaged()) << growing.problem();
}

struct DamagedStreamCase {
    std::string name;
    std::string stream;
    // Files of the stream's three that come back before the fault.
    std::size_t filesBeforeFault;
};

class DamagedFactsStream : public testing::TestWithParam<DamagedStreamCase> {};

TEST_P(DamagedFactsStream, IsRefusedAtItsFault) {
    FactsStreamReader reader(3);
    const std::vector<MeasuredFacts> read = reader.readNew(GetParam().stream);
    EXPECT_TRUE(reader.damaged());
    EXPECT_FALSE(reader.problem().empty());
    // Files ahead of the fault are still given back, by the same call that finds the damage.
    EXPECT_EQ(read.size(), GetParam().filesBeforeFault);
    EXPECT_EQ(reader.filesRead(), GetParam().filesBeforeFault);
    // Nothing more is read from a damaged stream, whatever follows.
    EXPECT_TRUE(reader.readNew(GetParam().stream + encodeFactsFrame(2, someFacts())).empty());
    EXPECT_TRUE(reader.damaged());
}

// The facts are the same for any index, so these frames differ in their headers alone.
std::string frame(std::size_t index) {
    return encodeFactsFrame(index, someFacts());
}

// Takes the header as it is, so that it can disagree with the reply or be malformed.
std::string framed(const std::string& header, const std::string& reply) {
    return header + "\n" + reply;
}

// `reply` in a frame of the right length.
std::string framedAs(std::size_t index, const std::string& reply) {
    // The 28 bytes of "meshkeep-facts 1\nsize 1 2 3\n" as file 2 get the header "file 2 28".
    return framed("file " + std::to_string(index) + " " + std::to_string(reply.size()), reply);
}

const std::string kReply = encodeFactsReply(someFacts());
// Must stay below kReply: constants in one source file are initialised from top to bottom.
const std::string kSize = std::to_string(kReply.size());

// A stream that more bytes could not mend is refused at once, not waited for: a count of 99999999,
// or 200 characters without the line break that ends a header. A count 5 bytes short cuts off the
// end of the reply, so file 1 is refused after file 0 was read.
INSTANTIATE_TEST_SUITE_P(
    Streams, DamagedFactsStream,
    testing::Values(
        DamagedStreamCase{"APlainReply", kReply, 0},
        DamagedStreamCase{"SecondFileFirst", frame(1) + frame(0), 0},
        DamagedStreamCase{"AFileTwice", frame(0) + frame(0), 1},
        DamagedStreamCase{"AFileSkipped", frame(0) + frame(2), 1},
        DamagedStreamCase{"NegativeIndex", framed("file -1 " + kSize, kReply), 0},
        DamagedStreamCase{"NoByteCount", framed("file 0", kReply), 0},
        DamagedStreamCase{"ByteCountNotANumber", framed("file 0 many", kReply), 0},
        DamagedStreamCase{"ByteCountShortOfTheReply",
                          frame(0) + framed("file 1 " + std::to_string(kReply.size() - 5), kReply),
                          1},
        DamagedStreamCase{"AReplyTooLongForAnyFile", framed("file 0 99999999", kReply), 0},
        DamagedStreamCase{"ADamagedReplyInItsFrame",
                          frame(0) + frame(1) + framedAs(2, "meshkeep-facts 1\nsize 1 2 3\n"), 2},
        DamagedStreamCase{"AFrameHeaderThatNeverEnds", frame(0) + std::string(200, '7'), 1},
        DamagedStreamCase{"MoreFramesThanFiles", frame(0) + frame(1) + frame(2) + frame(3), 3},
        DamagedStreamCase{"BytesAfterTheLastFile", frame(0) + frame(1) + frame(2) + "\n", 3}),
    testing_support::CaseName());

}  // namespace
