// A click on a model file until its image is on the screen, against f3d and fstl on the same
// file and against the floor of writing the final vertices once; each measurement in a fresh
// process of its own, so that its peak resident memory is its own. The click is timed with the
// loader's C library backing its large blocks with huge pages and without, interleaved, to keep
// the faster of the two.
#include <glad/gl.h>

#include <FL/Fl.H>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/resource.h>

#include <assimp/Importer.hpp>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "viewer/FLTKObjectViewer.h"

namespace fs = std::filesystem;

namespace {

// Debian's packages of the generic viewer and of the fast STL viewer the load is measured
// against.
constexpr const char* kF3d = "/usr/bin/f3d";
constexpr const char* kFstl = "/usr/bin/fstl";

// The loader's allocator settings the click is timed with: the C library's tunables the loader
// starts with (a setting of the user's own is kept over the program's).
struct LoaderAllocator {
    const char* name;
    const char* tunables;
};
const LoaderAllocator kAllocators[] = {{"huge pages", "glibc.malloc.hugetlb=1"},
                                       {"plain pages", "glibc.malloc.hugetlb=0"}};
constexpr std::size_t kAllocatorCount = sizeof(kAllocators) / sizeof(kAllocators[0]);

// A wavy grid of quads, two triangles each.
struct Grid {
    // Counts of quads, not of corners: a grid has (columns + 1) * (rows + 1) corners and columns *
    // rows * 2 triangles.
    int columns;
    int rows;
    // A smooth function of the indices alone, so a corner shared by neighbouring triangles comes
    // out bit for bit the same each time and a reader can match the copies.
    float height(int x, int y) const { return std::sin(x * 0.05f) * std::cos(y * 0.07f) * 10.0f; }
    glm::vec3 corner(int x, int y) const {
        return {static_cast<float>(x) * 0.5f, static_cast<float>(y) * 0.5f, height(x, y)};
    }
    // Calls `visit` with three corners per triangle, row by row, computing them on the fly so that
    // a million triangles need no array. Both halves of a quad share the diagonal from (x, y) to
    // (x + 1, y + 1) and run counter-clockwise seen from +z, so the normals the writers take from
    // the cross product point up.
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

// Streams the fixed binary STL layout: 80 header bytes, a 32-bit triangle count, then 50 bytes a
// triangle. Grid{1000, 500} gives 1,000,000 triangles and 50,000,084 bytes. Numbers go out in the
// machine's own byte order, and STL is little-endian.
void writeBinaryStl(const fs::path& path, const Grid& grid) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // The text must not begin with "solid", by which readers recognise the ASCII form. The rest of
    // the 80 bytes is zero.
    char header[80] = "binary STL written by the model-load benchmark";
    std::fwrite(header, 1, sizeof header, file);
    // Goes out before the triangles, so it has to agree with the number of calls Grid::triangles
    // makes: two for each quad.
    const std::uint32_t count = static_cast<std::uint32_t>(grid.columns) * grid.rows * 2;
    std::fwrite(&count, sizeof count, 1, file);
    grid.triangles([file](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        // The cross product cannot be zero: quads are 0.5 wide and 0.5 deep, so its z is 0.25
        // whatever the heights are.
        const glm::vec3 normal = glm::normalize(glm::cross(b - a, c - a));
        float values[12] = {normal.x, normal.y, normal.z, a.x, a.y, a.z,
                            b.x,      b.y,      b.z,      c.x, c.y, c.z};
        std::fwrite(values, sizeof(float), 12, file);
        // Written apart from the floats: one struct holding both would be padded to 52 bytes, and
        // each record after the first would be misread.
        const std::uint16_t attributes = 0;
        std::fwrite(&attributes, sizeof attributes, 1, file);
    });
    std::fclose(file);
}

// The same triangles as text, seven lines for each, which makes number parsing a large share of a
// reader's work.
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

// Unlike the STL writers, stores each corner once and lets the faces refer to it by index:
// Grid{1000, 500} has 501,501 vertices for its 1,000,000 triangles. No normals are written.
void writeObj(const fs::path& path, const Grid& grid) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    // Inclusive bounds, for the last row and column of corners. The order, x fastest, is what the
    // face indices below count on.
    for (int y = 0; y <= grid.rows; ++y) {
        for (int x = 0; x <= grid.columns; ++x) {
            const glm::vec3 p = grid.corner(x, y);
            std::fprintf(file, "v %g %g %g\n", p.x, p.y, p.z);
        }
    }
    const int stride = grid.columns + 1;
    for (int y = 0; y < grid.rows; ++y) {
        for (int x = 0; x < grid.columns; ++x) {
            // OBJ counts vertices from 1. With 1000 columns the stride is 1001, so the quad at x =
            // 2, y = 1 has a = 1004 and the corners 1004, 1005, 2006 and 2005.
            const int a = y * stride + x + 1;
            std::fprintf(file, "f %d %d %d\nf %d %d %d\n", a, a + 1, a + 1 + stride, a,
                         a + 1 + stride, a + stride);
        }
    }
    std::fclose(file);
}

// The peak of the largest child that has ended and been waited for, not a sum over children; a
// child still running is not in it. Linux reports ru_maxrss in KiB, hence the factor.
long long childrenPeakBytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// Writing `count` final vertices once into fresh memory, each whole: the floor of any load.
template <typename Written>
void writeFreshVertices(std::size_t count) {
    // malloc and not a vector, which would write the elements once before the loop does. The cost
    // of first touching the pages belongs to the floor.
    std::unique_ptr<void, void (*)(void*)> fresh(std::malloc(count * sizeof(Written)), std::free);
    Written* out = static_cast<Written*>(fresh.get());
    for (std::size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i);
        Written vertex;
        vertex.position = glm::vec3(x, x + 1.0f, x + 2.0f);
        out[i] = vertex;
    }
    // Reading a value back through a volatile gives the buffer a use, so that the optimiser has no
    // ground to drop the writes. It needs `count` to be at least 1, which main ensures.
    volatile float sink = out[count - 1].position.x;
    (void)sink;
}

// The floor for `count` vertices of the layout that `bytes` of them take.
double vertexFloorSeconds(std::size_t count, std::size_t bytes) {
    return bench::timeSeconds([count, bytes] {
        // The compact layout is taken only if all the vertices had it: one mesh part in the full
        // layout makes the byte count differ, and the whole floor is then measured with Vertex.
        if (bytes == count * sizeof(PositionNormal)) {
            writeFreshVertices<PositionNormal>(count);
        } else {
            writeFreshVertices<Vertex>(count);
        }
    });
}

// One click in this fresh process, from the request to the image on the screen:
// "seconds program-peak-bytes loader-peak-bytes vertices vertex-bytes".
int measureClick(const std::string& file, const char* tunables) {
    // Read by the loader's C library as it starts; this process has started already.
    setenv("GLIBC_TUNABLES", tunables, 1);
    FLTKObjectViewer viewer(0, 0, 500, 580);
    if (!bench::showViewerForLoads(viewer)) {
        return 3;
    }
    // A first frame, so that the driver's own set-up is not counted.
    viewer.redraw();
    Fl::flush();
    glFinish();
    double seconds = 0.0;
    {
        bench::QuietConsole quiet;
        seconds = bench::timeSeconds([&] {
            viewer.model->load(file);
            viewer.redraw();
            Fl::flush();
            glFinish();
        });
    }
    if (viewer.model->meshes.empty()) {
        return 4;
    }
    std::size_t vertices = 0;
    std::size_t vertexBytes = 0;
    for (const Mesh& mesh : viewer.model->meshes) {
        for (const MeshPart& part : mesh.parts) {
            vertices += part.vertexCount;
            vertexBytes += part.vertexCount * (part.layout == VertexLayout::PositionNormal
                                                   ? sizeof(PositionNormal)
                                                   : sizeof(Vertex));
        }
    }
    std::printf("%.6f %lld %lld %zu %zu\n", seconds, bench::peakResidentBytes(),
                childrenPeakBytes(), vertices, vertexBytes);
    return 0;
}

// The importer's read alone in this fresh process, with the loader's flags: what stands under
// the loader's own time. Prints the seconds.
int measureImporter(const std::string& file) {
    bool read = false;
    const double seconds = bench::timeSeconds([&] {
        // Built and destroyed inside the timing, so freeing the scene counts too. The importer
        // owns the scene, and only whether there was one outlives the lambda.
        Assimp::Importer importer;
        read = importer.ReadFile(file, aiProcess_Triangulate | aiProcess_FlipUVs) != nullptr;
    });
    std::printf("%.6f\n", seconds);
    return read ? 0 : 4;
}

// One run of either program, memory in bytes. A run of f3d fills only `seconds` and `peak`.
struct Figures {
    double seconds = 0;
    long long peak = 0;
    long long loaderPeak = 0;
    std::size_t vertices = 0;
    std::size_t vertexBytes = 0;
};

Figures runClick(const fs::path& file, const LoaderAllocator& allocator) {
    std::istringstream out(bench::runSelf({"--click", file.string(), allocator.tunables}));
    Figures figures;
    out >> figures.seconds >> figures.peak >> figures.loaderPeak >> figures.vertices >>
        figures.vertexBytes;
    return figures;
}

// A peer program started with its output thrown away; its pid, or -1.
pid_t startQuietly(const char* program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execv(program, argv.data());
        _exit(127);
    }
    return child;
}

// f3d from start to its rendered image written, and its peak resident memory.
Figures runF3d(const fs::path& file, const fs::path& image) {
    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child =
        startQuietly(kF3d, {"--resolution=500,580", "--output=" + image.string(), file.string()});
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    figures.seconds = bench::secondsSince(start);
    figures.peak = static_cast<long long>(usage.ru_maxrss) * 1024;
    return figures;
}

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// The first viewable top-level window of a real size: the only program showing one is fstl.
Window shownWindow(Display* display, XWindowAttributes& attributes) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && attributes.width >= 200) {
                found = children[i];
            }
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The pixels of a square in the middle of the window, as the screen shows them.
std::vector<unsigned long> middlePixels(Display* display, Window window,
                                        const XWindowAttributes& attributes) {
    constexpr int kSide = 48;
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, window, attributes.width / 2 - kSide / 2,
                              attributes.height / 2 - kSide / 2, kSide, kSide, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return pixels;
    }
    for (int y = 0; y < kSide; y += 2) {
        for (int x = 0; x < kSide; x += 2) {
            pixels.push_back(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    return pixels;
}

// fstl from its start until its window shows the final image, as a person sees it: the screen
// is polled every 2 ms and the image is final once it has not changed for half a second; its
// time is that of its last change. Then fstl is ended; its peak from wait4.
Figures runFstl(const fs::path& file, Display* display) {
    constexpr double kStillSeconds = 0.5;
    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = startQuietly(kFstl, {file.string()});
    Window window = 0;
    XWindowAttributes attributes{};
    std::vector<unsigned long> last;
    double lastChange = 0.0;
    while (bench::secondsSince(start) < 30.0) {
        if (window == 0) {
            window = shownWindow(display, attributes);
        }
        if (window != 0) {
            std::vector<unsigned long> now = middlePixels(display, window, attributes);
            if (!now.empty() && now != last) {
                lastChange = bench::secondsSince(start);
                last = std::move(now);
            }
            if (!last.empty() && bench::secondsSince(start) - lastChange > kStillSeconds) {
                break;
            }
        }
        usleep(2000);
    }
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    figures.seconds = lastChange;
    figures.peak = static_cast<long long>(usage.ru_maxrss) * 1024;
    // Its window gone before the next program's shows.
    while (window != 0 && shownWindow(display, attributes) != 0) {
        usleep(2000);
    }
    return figures;
}

// Whole mebibytes: 157,286,400 bytes become "150 MiB".
std::string mebibytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MiB", bytes / (1024.0 * 1024.0));
    return text;
}

std::string secondsText(double seconds) {
    return bench::formatSeconds(seconds);
}

// The three largest real printer parts of the corpus, when it is on this machine.
std::vector<fs::path> corpusParts() {
    // The environment variable takes precedence over the folder built in; if there is no such
    // folder, only the generated files are measured.
    const char* root = std::getenv("MESHKEEP_BENCH_CORPUS");
    const fs::path corpus =
        fs::path(root != nullptr ? root : MESHKEEP_BENCH_CORPUS_DIR) / "printers";
    std::vector<std::pair<std::uintmax_t, fs::path>> parts;
    std::error_code error;
    if (!fs::is_directory(corpus, error)) {
        return {};
    }
    for (const auto& entry : fs::recursive_directory_iterator(corpus, error)) {
        std::string extension = entry.path().extension().string();
        for (char& c : extension) {
            // Lets ".STL" count as well. The cast is needed because tolower is undefined for
            // negative char values.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (extension == ".stl" && entry.is_regular_file(error)) {
            parts.emplace_back(entry.file_size(error), entry.path());
        }
    }
    // Largest file first, with ties settled by path, so that the choice does not depend on the
    // order in which the directory is read.
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<fs::path> largest;
    for (std::size_t i = 0; i < parts.size() && i < 3; ++i) {
        largest.push_back(parts[i].second);
    }
    return largest;
}

std::string ratioText(double value, double reference) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", reference > 0 ? value / reference : 0.0);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--click") {
        return measureClick(argv[2], argv[3]);
    }
    if (argc == 3 && std::string(argv[1]) == "--importer") {
        return measureImporter(argv[2]);
    }
    const int runs = bench::repetitions(5);
    const testing_support::TemporaryFolder scratch = bench::scratchFolder("models");
    struct Case {
        std::string name;
        fs::path file;
        // fstl reads STL only.
        bool stl = true;
    };
    std::vector<Case> cases = {{"1,000,000-triangle binary STL", scratch.path() / "binary.stl"},
                               {"200,000-triangle ASCII STL", scratch.path() / "ascii.stl"},
                               {"1,000,000-triangle OBJ", scratch.path() / "grid.obj", false}};
    writeBinaryStl(cases[0].file, Grid{1000, 500});
    writeAsciiStl(cases[1].file, Grid{400, 250});
    writeObj(cases[2].file, Grid{1000, 500});
    for (const fs::path& part : corpusParts()) {
        cases.push_back({"printer part " + part.filename().string(), part});
    }
    // Each program's own time for a file of two triangles comes off its figures.
    const fs::path tiny = scratch.path() / "tiny.stl";
    writeBinaryStl(tiny, Grid{1, 1});
    const bool withF3d = access(kF3d, X_OK) == 0;
    Display* display = access(kFstl, X_OK) == 0 ? XOpenDisplay(nullptr) : nullptr;
    const bool withFstl = display != nullptr;
    if (withFstl) {
        XSetErrorHandler(ignoreXErrors);
    }
    const fs::path image = scratch.path() / "f3d.png";

    // ours[a][i]: the clicks on case i with the loader's allocator a.
    std::vector<std::vector<std::vector<Figures>>> ours(
        kAllocatorCount, std::vector<std::vector<Figures>>(cases.size()));
    std::vector<std::vector<Figures>> theirs(cases.size()), fstl(cases.size());
    std::vector<std::vector<double>> floors(cases.size()), wholeFloors(cases.size()),
        importer(cases.size());
    std::vector<std::vector<double>> oursTiny(kAllocatorCount);
    std::vector<double> theirsTiny, fstlTiny;
    for (int run = 0; run < runs; ++run) {
        for (std::size_t a = 0; a < kAllocatorCount; ++a) {
            oursTiny[a].push_back(runClick(tiny, kAllocators[a]).seconds);
        }
        if (withF3d) {
            theirsTiny.push_back(runF3d(tiny, image).seconds);
        }
        if (withFstl) {
            fstlTiny.push_back(runFstl(tiny, display).seconds);
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // The two allocator settings in turn, the first alternating from run to run.
            for (std::size_t k = 0; k < kAllocatorCount; ++k) {
                const std::size_t a = (k + static_cast<std::size_t>(run)) % kAllocatorCount;
                ours[a][i].push_back(runClick(cases[i].file, kAllocators[a]));
            }
            const Figures& click = ours[0][i].back();
            floors[i].push_back(
                vertexFloorSeconds(std::max<std::size_t>(click.vertices, 1), click.vertexBytes));
            wholeFloors[i].push_back(vertexFloorSeconds(std::max<std::size_t>(click.vertices, 1),
                                                        click.vertices * sizeof(Vertex)));
            if (withF3d) {
                theirs[i].push_back(runF3d(cases[i].file, image));
            }
            if (withFstl && cases[i].stl) {
                fstl[i].push_back(runFstl(cases[i].file, display));
            }
            std::istringstream read(bench::runSelf({"--importer", cases[i].file.string()}));
            double seconds = 0.0;
            read >> seconds;
            importer[i].push_back(seconds);
        }
    }
    const auto medianSeconds = [](const std::vector<Figures>& figures) {
        std::vector<double> seconds;
        for (const Figures& f : figures) {
            seconds.push_back(f.seconds);
        }
        return bench::median(seconds);
    };
    const auto medianPeak = [](const std::vector<Figures>& figures, bool loader) {
        std::vector<double> peaks;
        for (const Figures& f : figures) {
            peaks.push_back(static_cast<double>(loader ? f.loaderPeak : f.peak));
        }
        return bench::median(peaks);
    };
    std::vector<double> oursBase;
    for (const std::vector<double>& tinyClicks : oursTiny) {
        oursBase.push_back(bench::median(tinyClicks));
    }
    const double theirsBase = withF3d ? bench::median(theirsTiny) : 0.0;
    const double fstlBase = withFstl ? bench::median(fstlTiny) : 0.0;
    std::ostringstream table;
    table << "\n### Click to image (" << runs
          << " interleaved runs, medians; net = less each program's time for a 2-triangle file: "
          << "Meshkeep " << secondsText(oursBase[0]) << " / " << secondsText(oursBase[1])
          << ", f3d " << (withF3d ? secondsText(theirsBase) : std::string("not installed"))
          << ", fstl " << (withFstl ? secondsText(fstlBase) : std::string("not installed"))
          << ")\n\n"
          << "| file | Meshkeep net, loader with " << kAllocators[0].name << " | with "
          << kAllocators[1].name << " | " << kAllocators[1].name << " / " << kAllocators[0].name
          << " | f3d net | fstl net | vs f3d | vs fstl | floor (final vertices written once) "
             "| vs floor | the same as 88-byte vertices | Assimp read alone "
             "| Meshkeep peak (program / loader, "
          << kAllocators[0].name << " / " << kAllocators[1].name << ") | f3d peak | fstl peak |\n"
          << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const double first = medianSeconds(ours[0][i]) - oursBase[0];
        const double second = medianSeconds(ours[1][i]) - oursBase[1];
        const double best = std::min(first, second);
        const double floor = bench::median(floors[i]);
        const double theirNet = withF3d ? medianSeconds(theirs[i]) - theirsBase : 0.0;
        const bool fstlRead = withFstl && cases[i].stl;
        const double fstlNet = fstlRead ? medianSeconds(fstl[i]) - fstlBase : 0.0;
        table << "| " << cases[i].name << " | " << secondsText(first) << " | "
              << secondsText(second) << " | " << ratioText(second, first) << " | "
              << (withF3d ? secondsText(theirNet) : std::string("-")) << " | "
              << (fstlRead ? secondsText(fstlNet) : std::string("-")) << " | "
              << (withF3d ? ratioText(best, theirNet) : std::string("-")) << " | "
              << (fstlRead ? ratioText(best, fstlNet) : std::string("-")) << " | "
              << secondsText(floor) << " | " << ratioText(best, floor) << " | "
              << secondsText(bench::median(wholeFloors[i])) << " | "
              << secondsText(bench::median(importer[i])) << " | "
              << mebibytes(medianPeak(ours[0][i], false)) << " / "
              << mebibytes(medianPeak(ours[0][i], true)) << ", "
              << mebibytes(medianPeak(ours[1][i], false)) << " / "
              << mebibytes(medianPeak(ours[1][i], true)) << " | "
              << (withF3d ? mebibytes(medianPeak(theirs[i], false)) : std::string("-")) << " | "
              << (fstlRead ? mebibytes(medianPeak(fstl[i], false)) : std::string("-")) << " |\n";
    }
    table << "\n(vs f3d, vs fstl and vs floor take the faster of the two allocator settings.)\n";
    bench::say(table.str());
    if (display != nullptr) {
        XCloseDisplay(display);
    }
    return 0;
}
