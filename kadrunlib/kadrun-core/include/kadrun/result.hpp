#pragma once
// Errors are values: every reader, export and writer returns a Result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kadrun/check.hpp"

namespace kadrun {

enum class ErrorKind : std::uint8_t {
    Io,             // the operating system refused an open, read, seek, write or close
    UnexpectedEof,  // the input ended before a field it promised
    InvalidData,    // the bytes are there but mean nothing valid (bad UTF-8, index out of range)
    OutOfMemory,    // a buffer could not grow
    LimitExceeded,  // a value does not fit the format (a 4 GiB node, a 64 KiB name)
    OutputConflict, // another source of the same run already wrote this output file
};

std::string_view to_string(ErrorKind kind) noexcept;
// A stable word for scripts: "io", "unexpected_eof", "invalid_data", "out_of_memory",
// "limit_exceeded".
std::string_view identifier(ErrorKind kind) noexcept;

// What went wrong, as data: the message says what was being read or done and why; the
// file and the byte offset are fields of their own, so that a tool can show them, a
// report can store them, and neither has to take them out of the text.
struct Error {
    ErrorKind kind = ErrorKind::Io;
    std::string message;                  // "invalid UTF-8 while reading bone name 3"
    std::optional<std::uint64_t> offset;  // where in `file` the fault lies, when known
    std::string file;                     // the file concerned, bytes as given; empty: none
};

// An error that concerns no particular file or byte (yet).
inline Error make_error(ErrorKind kind, std::string message) {
    Error error;
    error.kind = kind;
    error.message = std::move(message);
    return error;
}

// An error at byte `offset` of `file`.
inline Error make_error_at(ErrorKind kind, std::string file, std::uint64_t offset, std::string message) {
    Error error = make_error(kind, std::move(message));
    error.file = std::move(file);
    error.offset = offset;
    return error;
}

// `error` with `file` as its file, unless it already names one (the innermost caller
// that knew the file wins).
inline Error in_file(Error error, std::string_view file) {
    if (error.file.empty()) error.file = file;
    return error;
}

// The whole line for a user: "FILE: offset N: message", without the offset part when
// there is none and without "FILE: " when there is no file. The file's bytes are
// copied as they are.
std::string describe(const Error& error);

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { check_value(); return *std::get_if<0>(&state_); }
    const T& value() const& { check_value(); return *std::get_if<0>(&state_); }
    T&& value() && { check_value(); return std::move(*std::get_if<0>(&state_)); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& { check_error(); return *std::get_if<1>(&state_); }
    Error&& error() && { check_error(); return std::move(*std::get_if<1>(&state_)); }

private:
    void check_value() const { KADRUN_CHECK(has_value(), "Result holds an error, not a value"); }
    void check_error() const { KADRUN_CHECK(!has_value(), "Result holds a value, not an error"); }

    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    // Written out, so that `return {}` does not zero the whole error before marking it absent.
    Result() noexcept {}
    Result(Error error) : error_(std::move(error)) {}

    bool has_value() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    const Error& error() const& { KADRUN_CHECK(error_.has_value(), "Result holds no error"); return *error_; }
    Error&& error() && { KADRUN_CHECK(error_.has_value(), "Result holds no error"); return std::move(*error_); }

private:
    std::optional<Error> error_;
};

inline Result<void> success() { return {}; }

}  // namespace kadrun

#define KADRUN_CONCAT_INNER(a, b) a##b
#define KADRUN_CONCAT(a, b) KADRUN_CONCAT_INNER(a, b)

// Returns the error of `expr` from the enclosing function, which must return a Result.
#define KADRUN_TRY(expr)                                                     \
    do {                                                                     \
        if (auto kadrun_try_result = (expr); !kadrun_try_result)             \
            return std::move(kadrun_try_result).error();                     \
    } while (0)

// Declares or assigns `lhs` from the value of `expr`, or returns its error.
#define KADRUN_TRY_ASSIGN(lhs, expr)                                         \
    auto KADRUN_CONCAT(kadrun_try_, __LINE__) = (expr);                      \
    if (!KADRUN_CONCAT(kadrun_try_, __LINE__))                               \
        return std::move(KADRUN_CONCAT(kadrun_try_, __LINE__)).error();      \
    lhs = std::move(KADRUN_CONCAT(kadrun_try_, __LINE__)).value()
