# cmake -DBUILD_DIR=<build> -DPREFIX=<scratch prefix> -P check_install.cmake
# Fails with a message naming what is missing or wrong. Prints "SKIPPED: " (which the
# test registers as a skip) when man is not installed, after the files were checked.

foreach(var BUILD_DIR PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

set(programs torvex nexa-dump nexa-render torvex-crashlog torvex-info torvex-drop)
foreach(program IN LISTS programs)
  set(path "${PREFIX}/bin/${program}")
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "not installed: bin/${program}")
  endif()
  set(page "${PREFIX}/share/man/man1/${program}.1")
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "not installed: share/man/man1/${program}.1")
  endif()
endforeach()

# The installed programs run from the prefix: the usage of each tool, and a converter
# run without paths, which only prints and ends.
execute_process(COMMAND "${PREFIX}/bin/nexa-dump" --help RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^usage: nexa-dump ")
  message(FATAL_ERROR "installed nexa-dump --help: status ${status}, output:\n${out}")
endif()
execute_process(COMMAND "${PREFIX}/bin/nexa-render" --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^nexa-render [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "installed nexa-render --version: status ${status}, output:\n${out}")
endif()
execute_process(COMMAND "${PREFIX}/bin/torvex-info" --help RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^usage: torvex-info ")
  message(FATAL_ERROR "installed torvex-info --help: status ${status}, output:\n${out}")
endif()
execute_process(COMMAND "${PREFIX}/bin/torvex-crashlog" a b RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "usage: torvex-crashlog")
  message(FATAL_ERROR "installed torvex-crashlog with two files: status ${status}, error:\n${err}")
endif()
set(scratch_home "${PREFIX}/home")
file(MAKE_DIRECTORY "${scratch_home}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "HOME=${scratch_home}" --unset=XDG_CONFIG_HOME --unset=TERM
          "${PREFIX}/bin/torvex"
  RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "Either drag and drop files or folders")
  message(FATAL_ERROR "installed torvex without paths: status ${status}, output:\n${out}")
endif()

find_program(MAN_PROGRAM man)
if(NOT MAN_PROGRAM)
  file(REMOVE_RECURSE "${PREFIX}")
  message("SKIPPED: man is not installed; the pages were installed but not rendered")
  return()
endif()

# Every page renders with its name line and without a single roff warning.
foreach(program IN LISTS programs)
  set(page "${PREFIX}/share/man/man1/${program}.1")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 MANPAGER=cat PAGER=cat
            "${MAN_PROGRAM}" --warnings -l "${page}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "man -l ${program}.1 failed (${status}):\n${err}")
  endif()
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "man -l ${program}.1 warns:\n${err}")
  endif()
  string(REPLACE "-" "(-|‐)" name_pattern "${program}")
  if(NOT out MATCHES "NAME\n +${name_pattern} +" OR NOT out MATCHES "SYNOPSIS")
    message(FATAL_ERROR "man -l ${program}.1 shows no NAME or SYNOPSIS section:\n${out}")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
message("installed and rendered: ${programs}")
