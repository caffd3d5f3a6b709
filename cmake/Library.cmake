# torvex_add_library(<target> ALIAS <namespace::name>
#                    SOURCES <file>...
#                    [PUBLIC <library>...] [PRIVATE <library>...]
#                    [INCLUDE <dir>] [PRIVATE_INCLUDE <dir>])
#
# Declares one library folder's static library the way every library is declared:
#   - the target with its sources, and the ALIAS that everyone links it by;
#   - its public headers in INCLUDE (default: the folder's include/), which is also the
#     include folder of the installed package for the libraries that are installed;
#   - its private headers in PRIVATE_INCLUDE (default: the folder's src/, if it has one);
#   - the libraries it links, PUBLIC ones for what its public headers use;
#   - the project's warnings, privately, so that they reach neither its users nor the
#     installed package.
# Settings of single sources (compile definitions) and install rules follow the call.
function(torvex_add_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ALIAS;INCLUDE;PRIVATE_INCLUDE" "SOURCES;PUBLIC;PRIVATE")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_ALIAS OR NOT arg_SOURCES)
    message(FATAL_ERROR "torvex_add_library(${target}) needs ALIAS and SOURCES, and takes "
                        "PUBLIC, PRIVATE, INCLUDE and PRIVATE_INCLUDE; left over: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED arg_INCLUDE)
    set(arg_INCLUDE include)
  endif()
  if(NOT DEFINED arg_PRIVATE_INCLUDE AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/src)
    set(arg_PRIVATE_INCLUDE src)
  endif()
  cmake_path(ABSOLUTE_PATH arg_INCLUDE NORMALIZE OUTPUT_VARIABLE public_headers)

  add_library(${target} STATIC ${arg_SOURCES})
  add_library(${arg_ALIAS} ALIAS ${target})
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${public_headers}> $<INSTALL_INTERFACE:include>)
  if(arg_PRIVATE_INCLUDE)
    cmake_path(ABSOLUTE_PATH arg_PRIVATE_INCLUDE NORMALIZE OUTPUT_VARIABLE private_headers)
    target_include_directories(${target} PRIVATE ${private_headers})
  endif()
  target_link_libraries(${target}
    PUBLIC ${arg_PUBLIC}
    PRIVATE ${arg_PRIVATE} $<BUILD_INTERFACE:torvex::warnings>)
endfunction()
