// Model load from the file to GL buffers, against Assimp's ReadFile alone and against reading
// the file's bytes; each measurement in a fresh process of its own, so that its peak resident
// memory is its own.
#include <glad/gl.h>

#include <FL/Fl.H>
#include <sys/resource.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "viewer/FLTKObjectViewer.h"

namespace fs = std::filesystem;

namespace {

// A wavy grid of quads, two triangles each.
struct Grid {
    int columns;
    int rows;
    float height(int x, int y) const { return std::sin(x * 0.05f) * std::cos(y * 0.07f) * 10.0f; }
    glm::vec3 corner(int x, int y) const {
        return {static_cast<float>(x) * 0.5f, static_cast<float>(y) * 0.5f, height(x, y)};
    }
    template <typename Visit>
    void triangles(Visit visit) const {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                visit(corner(x, y), corner(x + 1, y), corner(x + 1, y + 1));
                visit(corner(x, y), corner(x + 1, y + 1), corner(x, y + 1));
            }
        }
    }
};

void writeBinaryStl(const fs::path& path, const Grid& grid) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    char header[80] = "binary STL written by the model-load benchmark";
    std::fwrite(header, 1, sizeof header, file);
    const std::uint32_t count = static_cast<std::uint32_t>(grid.columns) * grid.rows * 2;
    std::fwrite(&count, sizeof count, 1, file);
    grid.triangles([file](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        const glm::vec3 normal = glm::normalize(glm::cross(b - a, c - a));
        float values[12] = {normal.x, normal.y, normal.z, a.x, a.y, a.z,
                            b.x,      b.y,      b.z,      c.x, c.y, c.z};
        std::fwrite(values, sizeof(float), 12, file);
        const std::uint16_t attributes = 0;
        std::fwrite(&attributes, sizeof attributes, 1, file);
    });
    std::fclose(file);
}

void writeAsciiStl(const fs::path& path, const Grid& grid) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fprintf(file, "solid benchmark\n");
    grid.triangles([file](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        std::fprintf(file,
                     " facet normal %g %g %g\n  outer loop\n   vertex %g %g %g\n   vertex %g %g "
                     "%g\n   vertex %g %g %g\n  endloop\n endfacet\n",
                     n.x, n.y, n.z, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
    });
    std::fprintf(file, "endsolid benchmark\n");
    std::fclose(file);
}

void writeObj(const fs::path& path, const Grid& grid) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    for (int y = 0; y <= grid.rows; ++y) {
        for (int x = 0; x <= grid.columns; ++x) {
            const glm::vec3 p = grid.corner(x, y);
            std::fprintf(file, "v %g %g %g\n", p.x, p.y, p.z);
        }
    }
    const int stride = grid.columns + 1;
    for (int y = 0; y < grid.rows; ++y) {
        for (int x = 0; x < grid.columns; ++x) {
            const int a = y * stride + x + 1;
            std::fprintf(file, "f %d %d %d\nf %d %d %d\n", a, a + 1, a + 1 + stride, a,
                         a + 1 + stride, a + stride);
        }
    }
    std::fclose(file);
}

long long childrenPeakBytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// One measurement in this fresh process: "seconds peak-bytes peak-before loader-peak-bytes".
int measure(const std::string& kind, const std::string& file) {
    double seconds = 0.0;
    long long before = 0;
    if (kind == "bytes") {
        before = bench::peakResidentBytes();
        seconds = bench::timeSeconds([&] {
            std::ifstream in(file, std::ios::binary);
            std::string bytes(fs::file_size(file), '\0');
            if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
                std::exit(3);
            }
        });
    } else if (kind == "assimp") {
        before = bench::peakResidentBytes();
        seconds = bench::timeSeconds([&] {
            Assimp::Importer importer;
            if (importer.ReadFile(file, aiProcess_Triangulate | aiProcess_FlipUVs) == nullptr) {
                std::exit(3);
            }
        });
    } else {
        FLTKObjectViewer viewer(0, 0, 500, 580);
        viewer.show();
        for (int i = 0; i < 200 && !viewer.visible(); ++i) {
            Fl::wait(0.01);
        }
        if (!viewer.makeContextCurrentForLoad()) {
            return 3;
        }
        // A first frame, so that the driver's own set-up is not counted.
        viewer.redraw();
        Fl::flush();
        glFinish();
        before = bench::peakResidentBytes();
        bench::QuietConsole quiet;
        seconds = bench::timeSeconds([&] {
            viewer.model->load(file);
            glFinish();
        });
        if (viewer.model->meshes.empty()) {
            return 4;
        }
    }
    std::printf("%.6f %lld %lld %lld\n", seconds, bench::peakResidentBytes(), before,
                childrenPeakBytes());
    return 0;
}

struct Figures {
    double seconds = 0;
    long long peak = 0;
    long long peakBefore = 0;
    long long loaderPeak = 0;
};

Figures runMeasurement(const std::string& kind, const fs::path& file) {
    std::istringstream out(bench::runSelf({"--measure", kind, file.string()}));
    Figures figures;
    out >> figures.seconds >> figures.peak >> figures.peakBefore >> figures.loaderPeak;
    return figures;
}

std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--measure") {
        return measure(argv[2], argv[3]);
    }
    const int runs = bench::repetitions(3);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("models");
    struct Case {
        std::string name;
        fs::path file;
    };
    const std::vector<Case> cases = {
        {"1,000,000-triangle binary STL", scratch.path() / "binary.stl"},
        {"200,000-triangle ASCII STL", scratch.path() / "ascii.stl"},
        {"1,000,000-triangle OBJ", scratch.path() / "grid.obj"}};
    writeBinaryStl(cases[0].file, Grid{1000, 500});
    writeAsciiStl(cases[1].file, Grid{400, 250});
    writeObj(cases[2].file, Grid{1000, 500});

    std::vector<bench::Row> rows;
    std::vector<bench::Row> byteRows;
    std::vector<std::vector<Figures>> loads(cases.size());
    for (const Case& c : cases) {
        rows.push_back({"Model::load, " + c.name, {}, "Assimp ReadFile alone", {}, 3.0, ""});
        byteRows.push_back({"Model::load, " + c.name, {}, "reading the file's bytes", {}, 0.0, ""});
    }
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Figures bytes = runMeasurement("bytes", cases[i].file);
            const Figures assimp = runMeasurement("assimp", cases[i].file);
            const Figures load = runMeasurement("model", cases[i].file);
            rows[i].baselineSeconds.push_back(assimp.seconds);
            rows[i].seconds.push_back(load.seconds);
            byteRows[i].baselineSeconds.push_back(bytes.seconds);
            byteRows[i].seconds.push_back(load.seconds);
            loads[i].push_back(load);
        }
    }
    for (bench::Row& row : byteRows) {
        rows.push_back(row);
    }
    bench::printTable("Model load (" + std::to_string(runs) + " interleaved runs, medians)", rows);

    std::ostringstream memory;
    memory << "\n### Peak resident memory of the program's process during Model::load\n\n"
           << "| file | size | peak | peak / size | goal | peak before the load | growth / size "
              "| loader process peak |\n|---|---:|---:|---:|---|---:|---:|---:|\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<double> peaks, before, loader;
        for (const Figures& f : loads[i]) {
            peaks.push_back(static_cast<double>(f.peak));
            before.push_back(static_cast<double>(f.peakBefore));
            loader.push_back(static_cast<double>(f.loaderPeak));
        }
        const double size = static_cast<double>(fs::file_size(cases[i].file));
        const double ratio = bench::median(peaks) / size;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", ratio);
        char growth[32];
        std::snprintf(growth, sizeof growth, "%.2f",
                      (bench::median(peaks) - bench::median(before)) / size);
        // The goal is set for the binary STL, whose 50 bytes a triangle become 264 in Mesh.
        const std::string goal =
            i == 0 ? std::string("≤ 12: ") + (ratio <= 12 ? "met" : "NOT met") : std::string("-");
        memory << "| " << cases[i].name << " | " << megabytes(size) << " | "
               << megabytes(bench::median(peaks)) << " | " << text << " | " << goal << " | "
               << megabytes(bench::median(before)) << " | " << growth << " | "
               << megabytes(bench::median(loader)) << " |\n";
    }
    bench::say(memory.str());
    return 0;
}
