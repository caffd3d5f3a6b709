# One place for the warning set, so every target builds under the same rules.
add_library(torvex_warnings INTERFACE)
add_library(torvex::warnings ALIAS torvex_warnings)
target_compile_options(torvex_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(TORVEX_WARNINGS_AS_ERRORS)
  target_compile_options(torvex_warnings INTERFACE -Werror)
endif()
# g++ 12 at -O2/-O3 reports false -Wrestrict warnings inside std::string's operator+
# (a known compiler bug); the warning would stop CI's -Werror builds for correct code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(torvex_warnings INTERFACE -Wno-restrict)
endif()
