#pragma once
// A background worker in the form the main window's jobs use: created idle with a stack of a
// given size, started once, runs its body once, never frees itself. The owner polls Finished,
// may request termination (the body sees it through its stop flag), and destroying the object
// requests termination and waits for the body to end.
//
// Hold it as the last member of the object whose other members the body uses, so that it is
// destroyed, and the thread joined, before them.
#include <atomic>
#include <cstddef>
#include <functional>

class TWorkerThread {
public:
    using TBody = std::function<void(const std::atomic<bool>& Stop)>;

    static constexpr std::size_t DefaultStackSize = 4194304;

    // `Body` must not let an exception escape; one that does is swallowed and the thread
    // still reports finished.
    explicit TWorkerThread(TBody Body, std::size_t StackSize = DefaultStackSize);
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Starts the body; a second call does nothing. Raises ELumivaneError when no thread can be made.
    void Start();
    // The body has ended (false before Start). Everything the body wrote is visible once true.
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // Asks the body to end early; it is never undone.
    void Terminate() { stop_.store(true, std::memory_order_release); }
    bool Terminated() const { return stop_.load(std::memory_order_acquire); }
    // The flag the body reads, also for handing on to what it calls.
    const std::atomic<bool>& StopFlag() const { return stop_; }
    // Waits until the body has ended; returns at once when it never started.
    void WaitFor();

private:
    static void* Run(void* self);

    TBody body_;
    std::size_t stackSize_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    bool started_ = false;
    bool joined_ = false;
    unsigned long thread_ = 0;
};
