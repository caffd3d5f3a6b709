#pragma once
// The run report for scripts: when TORVEX_REPORT names a file, a run writes JSON Lines
// there, one object per line, each written straight to the file as soon as it is known,
// so that a run that is killed still leaves every finished record:
//
//   {"type": "argument", ...}  a path argument that gave no source file
//   {"type": "file", ...}      a gathered source file, in conversion order
//   {"type": "totals", ...}    last, when the run ends normally
//
// Nothing here prints; the driver says once on the console when the report cannot be
// created, and the run goes on without it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gather_inputs.hpp"
#include "kadrun/result.hpp"

namespace torvex {

// What the report says about one converted or failed file.
struct FileRecord {
    std::string_view path;         // as gathered
    std::string_view output_path;  // the Nexa file it was (to be) written to
    const kadrun::Error* error = nullptr;  // null: converted
    std::optional<std::uint64_t> input_size;   // null when the file could not be examined
    std::optional<std::uint64_t> output_size;  // only for a converted file
    std::chrono::nanoseconds elapsed{};
};

class RunReport {
public:
    // The report named by TORVEX_REPORT (unset or empty: no report). The file is created
    // or emptied now. On failure the error's file is the report's path and its message
    // the system's reason; the run then goes on without a report.
    static kadrun::Result<std::unique_ptr<RunReport>> from_environment();
    static kadrun::Result<std::unique_ptr<RunReport>> create(std::string_view path);

    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;
    ~RunReport();

    void argument(const EmptyArgument& empty);
    void file(const FileRecord& record);
    void totals(std::uint64_t found, std::uint64_t converted, std::uint64_t failed,
                std::chrono::nanoseconds elapsed);

private:
    explicit RunReport(int descriptor) : descriptor_(descriptor) {}
    // Writes one line whole; after a failed write the report stays silent, and its
    // missing totals line tells a script that it is incomplete.
    void write_line(std::string line);

    int descriptor_ = -1;
};

}  // namespace torvex
