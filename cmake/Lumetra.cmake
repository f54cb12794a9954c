# Shared helpers for the module, test and tool targets.

# lumetra_module(NAME [DIRS dir...] [DEPENDS target...])
# A static library of every .cpp/.h in the listed folders (default: the current one, recursively).
function(lumetra_module name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPENDS;EXCLUDE" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# lumetra_test(MODULE [DEPENDS target...])
# One gtest binary of every .cpp in tests/<MODULE>, run offscreen with a private home. ctest runs
# each binary as one process with its tests in random order, so a test that passes only alone
# or only after another fails at once; the seed is in the output.
function(lumetra_test module)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target test_${module})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE lumetra_testsupport ${ARG_DEPENDS})
  target_compile_definitions(${target} PRIVATE
    LUMETRA_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    LUMETRA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${target} COMMAND ${target} --gtest_shuffle)
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
endfunction()

# lumetra_bench(NAME SOURCES... DEPENDS target...): a benchmark program, built with everything, run by hand.
function(lumetra_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
endfunction()
