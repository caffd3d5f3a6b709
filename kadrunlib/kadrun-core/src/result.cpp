/*
 * Names each ErrorKind twice, once as readable text and once as a lowercase identifier. It also
 * formats an Error as one line, prefixed by its file and byte offset when they are set.
 */
#include "kadrun/result.hpp"

namespace kadrun {

std::string_view to_string(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::Io: return "I/O error";
        case ErrorKind::UnexpectedEof: return "unexpected end of file";
        case ErrorKind::InvalidData: return "invalid data";
        case ErrorKind::OutOfMemory: return "out of memory";
        case ErrorKind::LimitExceeded: return "limit exceeded";
        case ErrorKind::OutputConflict: return "output conflict";
    }
    // Reached only by a value that is not one of the listed enumerators.
    return "unknown error";
}

std::string_view identifier(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::Io: return "io";
        case ErrorKind::UnexpectedEof: return "unexpected_eof";
        case ErrorKind::InvalidData: return "invalid_data";
        case ErrorKind::OutOfMemory: return "out_of_memory";
        case ErrorKind::LimitExceeded: return "limit_exceeded";
        case ErrorKind::OutputConflict: return "output_conflict";
    }
    return "unknown";
}

// For example, file "m.bin", offset 12 and message "bad" give "m.bin: offset 12: bad". An empty
// file name and an unset offset are left out.
std::string describe(const Error& error) {
    std::string line;
    if (!error.file.empty()) {
        line += error.file;
        line += ": ";
    }
    if (error.offset) {
        line += "offset ";
        line += std::to_string(*error.offset);
        line += ": ";
    }
    line += error.message;
    return line;
}

}  // namespace kadrun
