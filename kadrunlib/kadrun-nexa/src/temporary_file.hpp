#pragma once
// A new, uniquely named file beside a target path, to be renamed over the target once
// it is complete.

#include <string>
#include <string_view>

#include "kadrun/result.hpp"

namespace kadrun::nexa_detail {

struct TemporaryFile {
    int descriptor = -1;
    std::string path;
};

// Creates ".<name>.tmp-<pid>-<counter>" in the folder of `target` with O_EXCL and mode
// 0666 (reduced by the umask), trying further counters while the name is taken.
Result<TemporaryFile> create_temporary_beside(std::string_view target);

}  // namespace kadrun::nexa_detail
