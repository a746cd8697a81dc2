// The model budget: the largest model a load accepts, whatever reads it (the window's loader
// process or the thumbnailer), and the words of a refusal.
#pragma once

#include <cstddef>
#include <string>

#include "loader/LoaderReply.h"

// The bytes of one vertex as the viewer keeps it and hands it to GL (its Vertex).
constexpr std::size_t kViewerVertexBytes = 88;

// The most vertices a model may have, whatever the machine.
constexpr std::size_t kMaxModelVertices = 40000000;

// The largest model a load accepts: its vertex count, and the bytes its meshes take as the
// viewer keeps them (`modelBytes`).
struct ModelBudget {
    std::size_t vertices = kMaxModelVertices;
    std::size_t bytes = 0;
};

// At most 40 million vertices and a quarter of the machine's physical memory.
ModelBudget defaultModelBudget();

// The memory of a model's meshes as the viewer keeps them and hands them to GL: one Vertex for
// each vertex and four bytes for each face index.
std::size_t modelBytes(const ReplyCounts& counts);

// Why a model of these counts is refused, or empty when it fits the budget.
std::string overBudgetReason(const ReplyCounts& counts, const ModelBudget& budget);
