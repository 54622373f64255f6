/*
 * Runs one callable on a pthread with a chosen stack size. Start hands this object to Run, which
 * calls the body with the stop flag and then publishes finished_; WaitFor joins once. started_ and
 * joined_ are plain fields, so Start and WaitFor belong to one owning thread, while the two
 * atomics are shared with the worker.
 */
#include "uWorkerThread.h"

#include "uLumivaneError.h"

#include <pthread.h>

#include <cstring>
#include <string>

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t does not fit the handle field");

namespace {

// Releases the attribute object however the start ends.
class TThreadAttributes {
public:
    TThreadAttributes() { ok_ = pthread_attr_init(&attr_) == 0; }
    ~TThreadAttributes()
    {
        if (ok_)
            pthread_attr_destroy(&attr_);
    }
    TThreadAttributes(const TThreadAttributes&) = delete;
    TThreadAttributes& operator=(const TThreadAttributes&) = delete;
    bool ok() const { return ok_; }
    pthread_attr_t* get() { return &attr_; }

private:
    pthread_attr_t attr_{};
    bool ok_ = false;
};

} // namespace

TWorkerThread::TWorkerThread(TBody Body, std::size_t StackSize) : body_(std::move(Body)), stackSize_(StackSize) {}

TWorkerThread::~TWorkerThread()
{
    // The stop request goes first; otherwise the join could wait for a body that was never told to
    // end.
    Terminate();
    WaitFor();
}

void TWorkerThread::Start()
{
    if (started_)
        return;
    TThreadAttributes attr;
    if (!attr.ok() || pthread_attr_setstacksize(attr.get(), stackSize_) != 0)
        throw ELumivaneError("Unable to start a background task.");
    pthread_t thread{};
    const int rc = pthread_create(&thread, attr.get(), &TWorkerThread::Run, this);
    if (rc != 0)
        throw ELumivaneError(std::string("Unable to start a background task: ") + std::strerror(rc));
    thread_ = static_cast<unsigned long>(thread);
    // Set only after pthread_create succeeded, so a failed Start can be repeated and WaitFor has a
    // real handle to join.
    started_ = true;
}

void TWorkerThread::WaitFor()
{
    if (!started_ || joined_)
        return;
    pthread_join(static_cast<pthread_t>(thread_), nullptr);
    joined_ = true;
}

void* TWorkerThread::Run(void* self)
{
    auto* worker = static_cast<TWorkerThread*>(self);
    try {
        worker->body_(worker->stop_);
    } catch (...) {
        // The body owns its error reporting; nothing may leave a thread.
    }
    worker->finished_.store(true, std::memory_order_release);
    return nullptr;
}
