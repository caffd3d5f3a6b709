/*
 * Opens the report file once, then appends each record as one JSON line through write_line.
 * write_line writes the whole line with write(), with no buffering in this class. On the first
 * failed write it closes the descriptor and sets it to -1, which makes every later record a no-op.
 * Each record is built with JsonObject, or comes from empty_argument_json, and is finished into a
 * string before it is written.
 */
#include "run_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "kadrun/json_object.hpp"
#include "outcome_json.hpp"

namespace torvex {

kadrun::Result<std::unique_ptr<RunReport>> RunReport::from_environment() {
    const char* path = std::getenv("TORVEX_REPORT");
    // An unset or empty variable gives a success holding a null pointer, so a caller tells "no
    // report" from "report could not be created" by the Result, not by the pointer.
    if (path == nullptr || *path == '\0') return std::unique_ptr<RunReport>();
    return create(path);
}

kadrun::Result<std::unique_ptr<RunReport>> RunReport::create(std::string_view path) {
    const std::string owned(path);
    // O_TRUNC empties a report left from an earlier run, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int descriptor = ::open(owned.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor == -1)
        return kadrun::in_file(kadrun::make_error(kadrun::ErrorKind::Io, system_reason(errno)), path);
    return std::unique_ptr<RunReport>(new RunReport(descriptor));
}

RunReport::~RunReport() {
    if (descriptor_ != -1) ::close(descriptor_);
}

void RunReport::write_line(std::string line) {
    if (descriptor_ == -1) return;
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(descriptor_, rest.data(), rest.size());
        // An interrupted write is retried with the same remaining bytes.
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes is treated like an error, so the loop cannot spin without
        // progress.
        if (written <= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
            return;
        }
        // Short writes move past what was written; a 50-byte line written as 30 and then 20 bytes
        // ends with rest empty after two calls.
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

void RunReport::argument(const EmptyArgument& empty) { write_line(empty_argument_json(empty)); }

void RunReport::file(const FileRecord& record) {
    kadrun::JsonObject object;
    object.text("type", "file")
        .bytes("path", record.path)
        .bytes("output", record.output_path)
        .text("status", record.error ? "failed" : "converted");
    // The error object is placed between status and the sizes, so a failed file's line has one
    // extra key in that position.
    if (record.error) object.raw("error", error_json(*record.error));
    object.optional_number("input_size", record.input_size)
        .optional_number("output_size", record.output_size)
        .number("elapsed_ns", static_cast<std::uint64_t>(record.elapsed.count()));
    write_line(object.finish());
}

void RunReport::totals(std::uint64_t found, std::uint64_t converted, std::uint64_t failed,
                       std::chrono::nanoseconds elapsed) {
    write_line(kadrun::JsonObject()
                   .text("type", "totals")
                   .number("found", found)
                   .number("converted", converted)
                   .number("failed", failed)
                   .number("elapsed_ns", static_cast<std::uint64_t>(elapsed.count()))
                   .finish());
}

}  // namespace torvex
