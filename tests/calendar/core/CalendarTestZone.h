#pragma once
// Runs a test under a fixed time zone: TZ is set and tzset() called, and both are undone on
// destruction. The tests of this executable run on one thread, so changing TZ is safe.
#include <ctime>
#include <memory>

#include "TestSupport.h"

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* Zone)
        : env_(std::make_unique<testsupport::ScopedEnv>("TZ", Zone))
    {
        tzset();
    }
    ~ScopedTimeZone()
    {
        env_.reset();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::unique_ptr<testsupport::ScopedEnv> env_;
};
