# The fuzz targets. Each is one LLVMFuzzerTestOneInput, built in one of two ways:
#   TORVEX_FUZZ_KIND = libfuzzer: a libFuzzer binary fuzz_<name> (clang, the fuzz preset);
#   TORVEX_FUZZ_KIND = replay:    replay_<name> with replay_main.cpp (any compiler), which
#                                 CTest runs over the committed corpus and regression files.
# Included from fuzz/CMakeLists.txt and from tests/robustness/CMakeLists.txt.

set(torvex_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(torvex_fuzz_support STATIC
  ${torvex_fuzz_dir}/fuzz_checks.cpp
  ${torvex_fuzz_dir}/nexa_output_check.cpp
)
target_include_directories(torvex_fuzz_support PUBLIC ${torvex_fuzz_dir})
target_link_libraries(torvex_fuzz_support
  PUBLIC kadrun::core torvex::testing
  PRIVATE kadrun::nexa_check torvex::warnings)

# Seed files built with the fixture builders: the corpora's origin and the sweep's input.
add_library(torvex_fuzz_seeds STATIC
  ${torvex_fuzz_dir}/movala_seeds.cpp
  ${torvex_fuzz_dir}/formeld_seeds.cpp
)
target_include_directories(torvex_fuzz_seeds PUBLIC ${torvex_fuzz_dir})
target_link_libraries(torvex_fuzz_seeds PUBLIC torvex::fixtures PRIVATE torvex::warnings)

# make_seeds <fuzz folder>: rewrites corpus/<target>/seed_* from the seeds above; the
# Nexa corpus is what the conversion routes make of them.
add_executable(torvex_make_seeds ${torvex_fuzz_dir}/make_seeds.cpp)
target_link_libraries(torvex_make_seeds PRIVATE torvex_fuzz_seeds torvex_program torvex::testing torvex::warnings)

# torvex_fuzz_target(<name> SOURCES <files...> LIBS <targets...>)
function(torvex_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(TORVEX_FUZZ_KIND STREQUAL "libfuzzer")
    set(target fuzz_${name})
    add_executable(${target} ${ARG_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    set(target replay_${name})
    add_executable(${target} ${ARG_SOURCES} ${torvex_fuzz_dir}/replay_main.cpp)
    set(inputs ${torvex_fuzz_dir}/corpus/${name})
    # Regression files exist only for targets that have had findings.
    if(EXISTS ${torvex_fuzz_dir}/regressions/${name})
      list(APPEND inputs ${torvex_fuzz_dir}/regressions/${name})
    endif()
    add_test(NAME replay.${name} COMMAND ${target} ${inputs})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} torvex_fuzz_support torvex::warnings)
endfunction()

torvex_fuzz_target(movala_reader SOURCES ${torvex_fuzz_dir}/fuzz_movala_reader.cpp LIBS torvex::readers)
torvex_fuzz_target(formeld_reader SOURCES ${torvex_fuzz_dir}/fuzz_formeld_reader.cpp LIBS torvex::readers)
torvex_fuzz_target(conversion SOURCES ${torvex_fuzz_dir}/fuzz_conversion.cpp LIBS torvex_program)
torvex_fuzz_target(nexa_reader
  SOURCES ${torvex_fuzz_dir}/fuzz_nexa_reader.cpp LIBS kadrun::nexa_check)
