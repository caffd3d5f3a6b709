/*
 * Gives the reader two byte sources with the same interface. FileSource reads and seeks a
 * descriptor it owns. MemorySource copies from a span and keeps its own position. A read of zero
 * bytes with no failure signals the end in both. Errors are error_codes for the caller to turn
 * into messages.
 */
#include "torvex/byte_source.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace torvex {
namespace {

// Must be called right after the failing system call, before anything else can change errno.
std::error_code last_error() noexcept { return {errno, std::generic_category()}; }

}  // namespace

FileSource::~FileSource() { ::close(descriptor_); }

SourceRead FileSource::read_some(std::span<std::byte> destination) noexcept {
    const ssize_t got = ::read(descriptor_, destination.data(), destination.size());
    // EINTR is returned like any other failure; the caller decides to retry.
    if (got < 0) return {.bytes = 0, .failure = last_error()};
    return {.bytes = static_cast<std::size_t>(got), .failure = {}};
}

std::error_code FileSource::skip(std::uint64_t distance) noexcept {
    if (distance > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return std::make_error_code(std::errc::value_too_large);
    // Seeking past the end of a regular file succeeds, and later reads return zero bytes.
    if (::lseek(descriptor_, static_cast<off_t>(distance), SEEK_CUR) == -1) return last_error();
    return {};
}

SourceRead MemorySource::read_some(std::span<std::byte> destination) noexcept {
    const std::size_t take = std::min(destination.size(), bytes_.size() - position_);
    if (take > 0) std::memcpy(destination.data(), bytes_.data() + position_, take);
    position_ += take;
    return {.bytes = take, .failure = {}};
}

std::error_code MemorySource::skip(std::uint64_t distance) noexcept {
    // A skip past the end stops at the end, so later reads return zero bytes instead of going out
    // of bounds.
    position_ += static_cast<std::size_t>(std::min<std::uint64_t>(distance, bytes_.size() - position_));
    return {};
}

}  // namespace torvex
