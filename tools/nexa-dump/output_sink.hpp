#pragma once
// Text bound for a stdio stream, gathered in a buffer so that a dump of a large file
// neither sits in memory whole nor goes out in tiny writes.

#include <cstdio>
#include <string>
#include <string_view>

namespace nexa_dump {

class OutputSink {
public:
    explicit OutputSink(std::FILE* stream) : stream_(stream) {}
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;
    ~OutputSink() { flush(); }

    OutputSink& operator<<(std::string_view text) {
        buffer_ += text;
        if (buffer_.size() >= flush_threshold) flush();
        return *this;
    }
    OutputSink& operator<<(char c) { return *this << std::string_view(&c, 1); }

    // Writes what is buffered; false once any write to the stream has failed.
    bool flush() {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) != buffer_.size())
            failed_ = true;
        buffer_.clear();
        if (std::fflush(stream_) != 0) failed_ = true;
        return !failed_;
    }

private:
    static constexpr std::size_t flush_threshold = 1 << 16;
    std::FILE* stream_;
    std::string buffer_;
    bool failed_ = false;
};

}  // namespace nexa_dump
