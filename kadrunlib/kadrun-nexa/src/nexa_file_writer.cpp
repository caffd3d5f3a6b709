#include "kadrun/little_endian.hpp"
#include "kadrun/nexa_node.hpp"
#include "kadrun/utf8.hpp"
#include "nexa_limits.hpp"
#include "temporary_file.hpp"

namespace kadrun {
namespace {

constexpr std::uint32_t file_version = 1;
constexpr std::uint64_t header_size = 16;

Result<void> write_contents(BufferedFileWriter& writer, std::span<const NexaNode> roots) {
    std::byte header[header_size];
    header[0] = std::byte{'n'};
    header[1] = std::byte{'e'};
    header[2] = std::byte{'x'};
    header[3] = std::byte{'a'};
    store_le(header + 4, file_version);
    store_le(header + 8, static_cast<std::uint32_t>(roots.size()));
    store_le(header + 12, std::uint32_t{0});
    KADRUN_TRY(writer.write_all(header));
    for (const NexaNode& root : roots) KADRUN_TRY(root.write(writer));
    return success();
}

}  // namespace

Result<std::uint64_t> measure_nexa_file(std::span<const NexaNode> roots) {
    KADRUN_TRY(nexa_detail::check_roots_fit(roots));
    std::uint64_t size = header_size;
    for (const NexaNode& root : roots) size += root.byte_size();
    return size;
}

Result<void> write_nexa_file(std::string_view path, std::span<const NexaNode> roots) {
    // Every error names the Nexa file in its `file` field.
    if (auto fits = measure_nexa_file(roots); !fits) return in_file(std::move(fits).error(), path);

    auto created = nexa_detail::create_temporary_beside(path);
    if (!created) return in_file(std::move(created).error(), path);
    nexa_detail::TemporaryFile temporary = std::move(created).value();
    Result<void> written;
    {
        BufferedFileWriter writer(temporary.descriptor());
        written = write_contents(writer, roots);
        // Closing flushes the last bytes; a failure there means the file is incomplete.
        if (auto closed = writer.close(); written && !closed) written = std::move(closed);
    }
    if (!written) {
        temporary.remove();
        return in_file(std::move(written).error(), path);
    }
    if (auto renamed = temporary.rename_over(path); !renamed) return in_file(std::move(renamed).error(), path);
    return success();
}

}  // namespace kadrun
