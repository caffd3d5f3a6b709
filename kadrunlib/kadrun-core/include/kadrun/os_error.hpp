#pragma once
// Errors made from errno values, carrying the operating system's text and code.

#include <string>
#include <string_view>

#include "kadrun/result.hpp"

namespace kadrun {

// "<what>: <OS text> (os error <code>)".
Error os_error(std::string_view what, int code);

}  // namespace kadrun
