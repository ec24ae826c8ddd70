#pragma once

#include <exception>
#include <string>

namespace lumora {

// The one kind of error an application object raises: a message text that travels up to main,
// which prints it and shows it in the error box.
class Failure : public std::exception {
public:
    explicit Failure(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

}  // namespace lumora
