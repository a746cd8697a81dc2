// The event loop seam served by FLTK's own loop.
#include <FL/Fl.H>

#include "background/EventLoop.h"

namespace {

class ToolkitEventLoop final : public EventLoop {
public:
    void watch(int descriptor, ReadyHandler ready, void* data) override {
        Fl::add_fd(descriptor, FL_READ, ready, data);
    }
    void unwatch(int descriptor) override { Fl::remove_fd(descriptor); }
    void callAfter(std::chrono::duration<double> delay, TimerHandler due, void* data) override {
        Fl::add_timeout(delay.count(), due, data);
    }
    void cancel(TimerHandler due, void* data) override { Fl::remove_timeout(due, data); }
};

}  // namespace

EventLoop& toolkitEventLoop() {
    // Never destroyed: the shared pool may still end its helpers through it at the program's exit.
    static ToolkitEventLoop* const loop = new ToolkitEventLoop;
    return *loop;
}
