/*
 * Holds one folder made with mkdtemp under TMPDIR, or under /tmp when TMPDIR is unset or empty.
 * names lists its entries in sorted order, clear unlinks each of them, and the destructor clears
 * the folder before removing it. A failure to create, list or empty the folder goes to fail.
 */
#include "scratch_folder.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fuzz_checks.hpp"

namespace torvex::fuzz {

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
    pattern += "/torvex-fuzz-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the path of the created
    // folder.
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot create a scratch folder", std::strerror(errno));
    path_ = std::move(pattern);
}

ScratchFolder::~ScratchFolder() {
    // The folder is emptied first because rmdir removes only an empty folder.
    clear();
    ::rmdir(path_.c_str());
}

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> result;
    DIR* folder = ::opendir(path_.c_str());
    if (folder == nullptr) fail("cannot list the scratch folder", std::strerror(errno));
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") result.push_back(name);
    }
    ::closedir(folder);
    std::sort(result.begin(), result.end());
    return result;
}

void ScratchFolder::clear() const {
    for (const std::string& name : names()) {
        const std::string entry = path_ + "/" + name;
        if (::unlink(entry.c_str()) != 0) fail("cannot empty the scratch folder", entry);
    }
}

}  // namespace torvex::fuzz
