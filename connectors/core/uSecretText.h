#pragma once
// Texts that hold a secret (a password, a token, a request body that carries one): their bytes
// are overwritten before the text is emptied or goes, also when an exception ends its use.
#include <string>

// Overwrites the bytes of `Text`, then empties it.
void WipeSecret(std::string& Text) noexcept;

class TSecretText {
public:
    TSecretText() = default;
    explicit TSecretText(std::string Text) : text_(std::move(Text)) {}
    ~TSecretText() { WipeSecret(text_); }
    TSecretText(const TSecretText&) = delete;
    TSecretText& operator=(const TSecretText&) = delete;

    std::string& Text() { return text_; }
    const std::string& Text() const { return text_; }
    void Clear() { WipeSecret(text_); }

private:
    std::string text_;
};
