# Shared helpers for the module, test and tool targets.

# lumetra_module(NAME [DIRS dir...] [PUBLIC target...] [PRIVATE target...] [EXCLUDE regex...]
#                [HIDES header-prefix...])
# A static library of every .cpp/.h in the listed folders (default: the current one, recursively).
# PUBLIC names what the module's headers include, PRIVATE what only its sources use; both are what
# the module may call. Its include root shows only its own folders, as they stand below src/
# ("basekit/Foo.h"), and reaches a dependent only through a PUBLIC link, so an include of a module
# the includer does not link fails to compile. HIDES names the headers of a library this module
# keeps behind its own types: no other module may include them (cmake/CheckFences.cmake).
function(lumetra_module name)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC;PRIVATE;EXCLUDE;HIDES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lumetra_module(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
  set(fenced)
  foreach(dir ${ARG_DIRS})
    set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    cmake_path(NORMAL_PATH folder)
    string(REGEX REPLACE "/$" "" folder ${folder})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    list(APPEND sources ${found})
    # The root holds a link named like the folder's path below src/, and nothing else.
    file(RELATIVE_PATH below ${PROJECT_SOURCE_DIR}/src ${folder})
    get_filename_component(parent ${root}/${below} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${folder} ${root}/${below} SYMBOLIC)
    list(APPEND fenced ${below})
  endforeach()
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  lumetra_fence(${name} DIRS ${fenced} CALLS ${ARG_PUBLIC} ${ARG_PRIVATE} HIDES ${ARG_HIDES})
endfunction()

# lumetra_fence(NAME DIRS folder... [CALLS target...] [HIDES header-prefix...])
# Records a module for the fence check: its folders below src/, what it links (targets that are
# not modules are ignored) and the library headers only it may include.
function(lumetra_fence name)
  cmake_parse_arguments(ARG "" "" "DIRS;CALLS;HIDES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY LUMETRA_FENCED ${name})
  set_property(GLOBAL PROPERTY LUMETRA_FENCE_DIRS_${name} ${ARG_DIRS})
  set_property(GLOBAL PROPERTY LUMETRA_FENCE_CALLS_${name} ${ARG_CALLS})
  foreach(prefix ${ARG_HIDES})
    set_property(GLOBAL APPEND PROPERTY LUMETRA_HIDDEN ${prefix})
    string(MAKE_C_IDENTIFIER "${prefix}" key)
    set_property(GLOBAL APPEND PROPERTY LUMETRA_HIDDEN_BY_${key} ${name})
  endforeach()
endfunction()

# lumetra_write_fences(FILE): once every module is added, writes what cmake/CheckFences.cmake
# reads. A module may call what it links and, one way down, whatever those may call.
function(lumetra_write_fences file)
  get_property(modules GLOBAL PROPERTY LUMETRA_FENCED)
  get_property(hidden GLOBAL PROPERTY LUMETRA_HIDDEN)
  list(REMOVE_DUPLICATES hidden)
  string(JOIN "\n" text
    "# Written when the build is configured (cmake/Lumetra.cmake); read by cmake/CheckFences.cmake."
    "set(FENCE_MODULES ${modules})"
    "set(FENCE_HIDDEN ${hidden})")
  foreach(prefix ${hidden})
    string(MAKE_C_IDENTIFIER "${prefix}" key)
    get_property(owners GLOBAL PROPERTY LUMETRA_HIDDEN_BY_${key})
    string(APPEND text "\nset(FENCE_HIDDEN_BY_${key} ${owners})")
  endforeach()
  foreach(module ${modules})
    get_property(dirs GLOBAL PROPERTY LUMETRA_FENCE_DIRS_${module})
    get_property(pending GLOBAL PROPERTY LUMETRA_FENCE_CALLS_${module})
    set(reach)
    while(pending)
      list(POP_FRONT pending next)
      if(next IN_LIST modules AND NOT next IN_LIST reach)
        list(APPEND reach ${next})
        get_property(more GLOBAL PROPERTY LUMETRA_FENCE_CALLS_${next})
        list(APPEND pending ${more})
      endif()
    endwhile()
    if(module IN_LIST reach)
      message(FATAL_ERROR "${module} reaches itself through its links: dependencies run one way")
    endif()
    string(APPEND text "\nset(FENCE_DIRS_${module} ${dirs})\nset(FENCE_MAY_CALL_${module} ${reach})")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n")
endfunction()

# lumetra_test(MODULE [SHARDS n] [DEPENDS target...])
# One gtest binary of every .cpp in tests/<MODULE>, run offscreen with a private home. ctest runs
# each binary as one process with its tests in random order, so a test that passes only alone
# or only after another fails at once; the seed is in the output. A binary whose tests mostly
# wait on other programs runs as SHARDS processes (test_<MODULE>_1 …), each a share of its tests,
# so it does not run alone for most of the suite's time.
function(lumetra_test module)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target test_${module})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE lumetra_testsupport ${ARG_DEPENDS})
  target_compile_definitions(${target} PRIVATE
    LUMETRA_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    LUMETRA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT ARG_SHARDS)
    add_test(NAME ${target} COMMAND ${target} --gtest_shuffle)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    add_test(NAME ${target}_${number} COMMAND ${target} --gtest_shuffle)
    set_tests_properties(${target}_${number} PROPERTIES TIMEOUT 900 ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# lumetra_bench(NAME SOURCES... DEPENDS target...): a benchmark program, built with everything, run by hand.
function(lumetra_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
endfunction()
