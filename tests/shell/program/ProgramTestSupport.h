#pragma once
// Helpers of the whole-program tests: polling for a condition and an X server of their own.
#include "TestSupport.h"

#include <functional>
#include <memory>
#include <string>

namespace programtest {

// Polls `condition` until it holds or `timeoutMs` have passed; the last check decides.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// An Xvfb display of the test's own on a display number nobody uses (no lock file, no socket);
// Name() is empty when Xvfb is missing or no server came up.
class VirtualDisplay {
public:
    VirtualDisplay();
    const std::string& Name() const { return name_; }

private:
    std::unique_ptr<testsupport::ChildProcess> server_;
    std::string name_;
};

} // namespace programtest
