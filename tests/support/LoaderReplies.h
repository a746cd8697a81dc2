// The reply the real loader program sends for a model file, for tests that compare against it.
#pragma once

#include <cstddef>
#include <string>

#include "loader/FactsReply.h"
#include "loader/LoaderReply.h"

namespace testing_support {

// The meshkeep-loader built beside the test programs.
std::string loaderProgram();

// Runs the loader program on `modelPath` with shared memory of its own; its message and the
// sealed shared memory's bytes. A loader that does not exit normally fails the running test.
EncodedReply loaderOutputOf(const std::string& modelPath);

// Runs the loader program on `modelPath` and decodes its reply; a loader that does not exit
// normally or sends no valid reply fails the running test.
LoaderReply loaderReplyOf(const std::string& modelPath);

// Runs the loader program's measuring on `modelPath` and decodes its reply; a loader that does
// not exit normally or sends no valid reply fails the running test.
MeasuredFacts loaderFactsOf(const std::string& modelPath);

// A mesh of `count` separate triangles side by side, three positions each.
SceneMesh separateTriangles(std::size_t count);

}  // namespace testing_support
