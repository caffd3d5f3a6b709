/*
 * Turns an errno-style code into an Io error whose message reads, for example, "open x: No such
 * file or directory (os error 2)".
 */
#include "kadrun/os_error.hpp"

#include <system_error>

namespace kadrun {

Error os_error(std::string_view what, int code) {
    std::string message(what);
    message += ": ";
    message += std::generic_category().message(code);
    message += " (os error ";
    message += std::to_string(code);
    message += ')';
    return make_error(ErrorKind::Io, std::move(message));
}

}  // namespace kadrun
