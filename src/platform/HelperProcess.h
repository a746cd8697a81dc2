// What a helper program does to itself: no core file, an end of its own, a reply channel apart.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace platform {

// A crash of this process leaves no core file behind.
void disableCoreFiles();

// This process runs at a lower priority, so that the processor serves the window first.
void yieldToForegroundWork();

// Ends this process after `delay`, whatever it is doing then; zero takes back the last such end.
void endProcessAfter(std::chrono::seconds delay);

// Bounds this process's address space to `bytes`, so that an allocation beyond it fails here
// instead of pressing the machine; false when the bound could not be set.
bool limitAddressSpace(std::size_t bytes);
// The address space this process may take, or 0 when it is not bounded.
std::size_t addressSpaceLimit();

// Memory this process frees, up to about `bytes` of it, stays with the process for its next
// piece of work instead of going back to the system, which would hand it over again page by
// page: for a helper that stays running and does one like piece of work after another.
void keepFreedMemory(std::size_t bytes);

// Whatever this process prints to standard output goes nowhere from now on.
void silenceStandardOutput();

// Ends this process at once with `status`, without running destructors or freeing memory.
[[noreturn]] void exitNow(int status);

// The process's standard output set aside for a reply: from its making, whatever else the
// process prints to standard output goes to standard error instead.
class ReplyChannel {
public:
    ReplyChannel();
    ~ReplyChannel();
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;

    // False when standard output could not be set aside.
    bool isOpen() const { return descriptor_ >= 0; }
    // Writes every byte, or returns false.
    bool send(const std::string& bytes);
    // The reader sees the end of the reply.
    void close();

private:
    int descriptor_ = -1;
};

}  // namespace platform
