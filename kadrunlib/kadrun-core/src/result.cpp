#include "kadrun/result.hpp"

namespace kadrun {

std::string_view to_string(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::Io: return "I/O error";
        case ErrorKind::UnexpectedEof: return "unexpected end of file";
        case ErrorKind::InvalidData: return "invalid data";
        case ErrorKind::OutOfMemory: return "out of memory";
        case ErrorKind::LimitExceeded: return "limit exceeded";
    }
    return "unknown error";
}

}  // namespace kadrun
