#include "crash_hook.hpp"

namespace torvex {

void install_crash_hook() {}

}  // namespace torvex
