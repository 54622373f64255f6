/*
 * Fills the caller's buffer through repeated getrandom calls, each continuing where the last one
 * stopped.
 */
#include "uSecureRandom.h"

#include <sys/random.h>

#include <cerrno>

bool FillSecureRandom(unsigned char* Buffer, std::size_t Size)
{
    std::size_t Done = 0;
    while (Done < Size) {
        const ssize_t Got = ::getrandom(Buffer + Done, Size - Done, 0);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            // Part of the buffer may already be filled.
            return false;
        }
        Done += static_cast<std::size_t>(Got);
    }
    return true;
}
