// An OpenGL context without any window or display, through EGL's surfaceless platform.
#pragma once

#include <string>

// Made current on construction, with the GL functions loaded; released on destruction.
class OffscreenContext {
public:
    OffscreenContext();
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool current() const { return problem_.empty(); }
    // Why there is no context, when there is none.
    const std::string& problem() const { return problem_; }

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string problem_;
};
