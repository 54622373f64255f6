/*
 * Overwrites first, since clear() alone can leave the bytes in memory.
 */
#include "uSecretText.h"

#include <openssl/crypto.h>

void WipeSecret(std::string& Text) noexcept
{
    if (!Text.empty())
        OPENSSL_cleanse(Text.data(), Text.size());
    Text.clear();
}
