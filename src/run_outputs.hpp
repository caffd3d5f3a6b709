#pragma once
// The Nexa files a run has written. Two sources can map to one output (a.movala and
// a.formeld both give a.nexa); without this record the second would silently replace
// the first one's result, and which one survived would depend on the listing order.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "kadrun/result.hpp"

namespace torvex {

// A file or folder as the file system knows it, whatever path led to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What `RunOutputs::claim` found out about one source and its output; empty parts are
// things that could not be examined, which the conversion itself will then report.
struct OutputClaim {
    std::string source_path;
    std::optional<FileIdentity> source;
    std::optional<FileIdentity> output_folder;
    std::string output_name;
};

class RunOutputs {
public:
    // Checks `source_path`, whose output is `output_path`, before it is converted. An
    // error of kind OutputConflict when that output (same folder, by identity, and same
    // name) was written earlier in this run from a different source file; the same file
    // given twice, by any path, may write it again.
    kadrun::Result<OutputClaim> claim(std::string_view source_path, std::string_view output_path) const;

    // Notes that the claimed output has been written.
    void record(const OutputClaim& claim);

private:
    struct Writer {
        FileIdentity source;
        std::string source_path;
    };
    // (folder device, folder inode, output name)
    using OutputKey = std::tuple<dev_t, ino_t, std::string>;
    std::map<OutputKey, Writer> written_;
};

}  // namespace torvex
