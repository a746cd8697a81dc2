#include "support/LoaderReplies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/ChildProcess.h"

namespace testing_support {

std::string loaderProgram() {
    return std::string(MESHKEEP_RUNTIME_DIR) + "/meshkeep-loader";
}

LoaderReply loaderReplyOf(const std::string& modelPath) {
    const platform::ChildOutcome outcome = platform::runChildProcess(
        loaderProgram(), {modelPath}, std::chrono::seconds(30), std::size_t(1) << 24);
    EXPECT_EQ(outcome.ending, platform::ChildEnding::Exited)
        << modelPath << ": " << outcome.problem;
    EXPECT_EQ(outcome.exitCode, 0) << modelPath;
    DecodedReply decoded = decodeLoaderReply(
        reinterpret_cast<const std::uint8_t*>(outcome.output.data()), outcome.output.size());
    EXPECT_TRUE(decoded.valid) << modelPath << ": " << decoded.problem;
    return std::move(decoded.reply);
}

}  // namespace testing_support
