// The one way the shell's core reports a failure: a value or an error, never an exception and
// never a bare text. The error's kind says what went wrong; its message is what the page's
// promise rejects with, or what start-up writes to standard error.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace veltrim {

enum class ErrorKind {
    Invalid,    // a message, argument or header that is not what the command takes
    Refused,    // outside the caller's grant: the command, or the path the write names
    NotFound,   // a granted command that nothing here carries out
    Io,         // the file system refused (a write, the data folder)
    System,     // the system refused a resource (a thread, the display)
    Setup,      // start-up could not build what the run needs (context, window, setup hook)
};

struct Error {
    ErrorKind kind = ErrorKind::Invalid;
    std::string message;
    bool operator==(const Error&) const = default;
};

inline Error make_error(ErrorKind kind, std::string message) { return Error{kind, std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

}  // namespace veltrim
