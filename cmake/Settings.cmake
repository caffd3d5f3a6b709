# Build settings that end up inside the program.
set(TORVEX_AUTHOR_URL "https://quenmar.example" CACHE STRING
    "The maker's web address shown in the banner's author line")

# The crash log is scrambled byte by byte with this key; torvex and torvex-crashlog are
# built from the same value, so a log written by one build reads back with its own tool.
set(TORVEX_CRASH_LOG_KEY "QbrVtXmwK" CACHE STRING
    "Nine ASCII letters that scramble the crash log")
string(LENGTH "${TORVEX_CRASH_LOG_KEY}" torvex_crash_log_key_length)
if(NOT torvex_crash_log_key_length EQUAL 9 OR NOT TORVEX_CRASH_LOG_KEY MATCHES "^[A-Za-z]+$")
  message(FATAL_ERROR
    "TORVEX_CRASH_LOG_KEY must be exactly nine ASCII letters, not \"${TORVEX_CRASH_LOG_KEY}\"")
endif()
