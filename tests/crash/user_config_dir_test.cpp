// Where the configuration folder and the crash log are, from HOME, XDG_CONFIG_HOME and
// the password database.

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "torvex/crash_log_location.hpp"
#include "user_config_dir.hpp"

namespace torvex {
namespace {

// Returns the home of the real user ID from the password database, or nullopt when there is no
// entry or its home is null or empty.
std::optional<std::string> password_database_home() {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') return std::nullopt;
    return std::string(entry->pw_dir);
}

// Sets or unsets one variable for the scope, restoring it afterwards.
class ScopedVariable {
public:
    // The old value is saved before the change, so the destructor can put it back; a nullopt value
    // unsets the variable. `name` must outlive the object, which string literals do.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none before.
    ~ScopedVariable() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(UserConfigDir, FollowsHomeAndAbsoluteXdgConfigHome) {
    const std::optional<std::string> database = password_database_home();
    // The expected value for an empty or unset HOME depends on this machine's password database.
    // An empty tail stands for the database home plus ".config". With no database home, even an
    // absolute XDG_CONFIG_HOME like "/tmp/cfg" gives no folder.
    const auto from_database = [&](const std::string& tail) -> std::optional<std::string> {
        if (!database) return std::nullopt;
        return tail.empty() ? (std::filesystem::path(*database) / ".config").string() : tail;
    };
    const std::optional<std::string> unset;
    const struct {
        std::optional<std::string> home, xdg, expected;
    } cases[] = {
        {"/home/u", unset, "/home/u/.config"},
        {"/home/u/", unset, "/home/u/.config"},
        {"/home/u", "/tmp/cfg", "/tmp/cfg"},
        {"/home/u", "cfg", "/home/u/.config"},
        {"/home/u", "", "/home/u/.config"},
        {"rel/u", unset, "rel/u/.config"},
        {"", unset, from_database("")},
        {unset, unset, from_database("")},
        {"", "/tmp/cfg", from_database("/tmp/cfg")},
        {"", "cfg", from_database("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "HOME=" << c.home.value_or("<unset>")
                                        << " XDG_CONFIG_HOME=" << c.xdg.value_or("<unset>"));
        // Both variables are set again on each pass and restored at the end of it, so no case
        // leaks into the next.
        const ScopedVariable home("HOME", c.home);
        const ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
        const std::optional<std::filesystem::path> found = user_config_dir();
        // The assertion stops the test before a missing value could be dereferenced.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->string(), *c.expected);
        }
    }
}

// With HOME "/home/u" and XDG_CONFIG_HOME unset, the configuration folder is "/home/u/.config",
// and the crash log goes into its "skellvane" subfolder.
TEST(CrashLogLocation, IsTorvexCrashInTheSkellvaneFolder) {
    const ScopedVariable home("HOME", "/home/u");
    const ScopedVariable xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(crash_folder("/c").string(), "/c/skellvane");
    EXPECT_EQ(crash_log_path("/c").string(), "/c/skellvane/torvex.crash");
    EXPECT_EQ(user_crash_log_path(), std::filesystem::path("/home/u/.config/skellvane/torvex.crash"));
}

}  // namespace
}  // namespace torvex
