#pragma once
// The one base of every exception the system raises. Its message is a complete sentence
// meant for the user; the boundary that catches it adds its own fixed prefix.
#include <stdexcept>
#include <string>

class ELumivaneError : public std::runtime_error {
public:
    explicit ELumivaneError(const std::string& message) : std::runtime_error(message) {}
};
