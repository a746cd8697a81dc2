// What a watched helper process needs of an event loop, and the toolkit's loop that provides it.
#pragma once

#include <chrono>

// Calls a handler when a descriptor can be read, and once after a delay. Handlers are plain
// functions with their data, as the toolkit takes them: a timer is cancelled by the same pair.
class EventLoop {
public:
    using ReadyHandler = void (*)(int descriptor, void* data);
    using TimerHandler = void (*)(void* data);

    virtual ~EventLoop() = default;

    // Calls `ready` whenever `descriptor` has bytes to read or its writer has closed it, until
    // `unwatch`.
    virtual void watch(int descriptor, ReadyHandler ready, void* data) = 0;
    virtual void unwatch(int descriptor) = 0;
    // Calls `due` once, `delay` from now.
    virtual void callAfter(std::chrono::duration<double> delay, TimerHandler due, void* data) = 0;
    // Forgets every call of `due` with `data` still to come.
    virtual void cancel(TimerHandler due, void* data) = 0;
};

// The window's event loop (Fl::add_fd, Fl::add_timeout); it lasts as long as the program.
EventLoop& toolkitEventLoop();
