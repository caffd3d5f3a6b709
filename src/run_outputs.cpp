/*
 * Tracks which source wrote each Nexa output in a run. Outputs are keyed by the device and inode
 * of their folder plus the file name, so different spellings of one folder collide. claim is
 * called before converting a source and record after its output is written. A claim whose paths
 * could not be examined is never checked and never recorded.
 */
#include "run_outputs.hpp"

#include <sys/stat.h>

#include "kadrun/utf8.hpp"

namespace torvex {
namespace {

std::optional<FileIdentity> identity_of(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link and its target give one identity; any failure gives
    // no identity.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

std::string quoted(std::string_view path) { return '"' + kadrun::to_lossy_utf8(path) + '"'; }

}  // namespace

kadrun::Result<OutputClaim> RunOutputs::claim(std::string_view source_path, std::string_view output_path) const {
    OutputClaim claim;
    claim.source_path = std::string(source_path);
    // "out/a.nexa" gives folder "out", "a.nexa" gives ".", and "/a.nexa" gives "/".
    const auto slash = output_path.rfind('/');
    const std::string folder = slash == std::string_view::npos ? std::string(".")
                               : slash == 0                    ? std::string("/")
                                                               : std::string(output_path.substr(0, slash));
    claim.output_name = std::string(slash == std::string_view::npos ? output_path : output_path.substr(slash + 1));
    claim.output_folder = identity_of(folder);
    claim.source = identity_of(claim.source_path);
    // If either identity is missing, the claim is returned without a conflict check.
    if (!claim.output_folder || !claim.source) return claim;

    const auto earlier =
        written_.find(OutputKey{claim.output_folder->device, claim.output_folder->inode, claim.output_name});
    // The same source file, by identity, may write the output again; only a different source is
    // refused.
    if (earlier == written_.end() || earlier->second.source == *claim.source) return claim;
    return kadrun::in_file(kadrun::make_error(kadrun::ErrorKind::OutputConflict,
                                              "not converted: its output " + quoted(output_path) +
                                                  " was written from " + quoted(earlier->second.source_path) +
                                                  " earlier in this run and would be replaced"),
                           std::string(source_path));
}

void RunOutputs::record(const OutputClaim& claim) {
    // Incomplete claims are not recorded. A later write to the same key replaces the earlier
    // writer.
    if (!claim.output_folder || !claim.source) return;
    written_.insert_or_assign(OutputKey{claim.output_folder->device, claim.output_folder->inode, claim.output_name},
                              Writer{*claim.source, claim.source_path});
}

}  // namespace torvex
