/*
 * Redirects descriptor 1 into an unlinked temporary file for the object's lifetime, and text()
 * returns everything written there so far. The constructor flushes stdio and saves TERM and a
 * duplicate of the real descriptor 1 before redirecting. The destructor puts both back.
 */
#pragma once
// Sends descriptor 1 into a temporary file while it lives, with TERM unset so console
// lines come without colour; restores both afterwards.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

class StdoutCapture {
public:
    StdoutCapture() {
        // Flushing first keeps output buffered before the capture out of the file.
        std::fflush(stdout);
        if (const char* term = std::getenv("TERM")) saved_term_ = term;
        ::unsetenv("TERM");
        saved_stdout_ = ::dup(STDOUT_FILENO);
        char name[] = "/tmp/torvex_stdout_XXXXXX";
        file_ = ::mkstemp(name);
        EXPECT_GE(file_, 0);
        ::unlink(name);
        EXPECT_EQ(::dup2(file_, STDOUT_FILENO), STDOUT_FILENO);
    }
    ~StdoutCapture() {
        ::dup2(saved_stdout_, STDOUT_FILENO);
        ::close(saved_stdout_);
        ::close(file_);
        if (saved_term_) ::setenv("TERM", saved_term_->c_str(), 1);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string text() const {
        std::string bytes;
        char chunk[4096];
        for (off_t offset = 0;;) {
            // pread leaves the file offset alone. That offset is shared with descriptor 1, so
            // reading does not move where later writes land.
            const ssize_t n = ::pread(file_, chunk, sizeof chunk, offset);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
            offset += n;
        }
        return bytes;
    }

private:
    int saved_stdout_ = -1;
    int file_ = -1;
    std::optional<std::string> saved_term_;
};
