# One place for the warning set, so every target builds under the same rules.
add_library(torvex_warnings INTERFACE)
add_library(torvex::warnings ALIAS torvex_warnings)
target_compile_options(torvex_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(TORVEX_WARNINGS_AS_ERRORS)
  target_compile_options(torvex_warnings INTERFACE -Werror)
endif()
