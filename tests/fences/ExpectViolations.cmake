# The fence check on a fixture tree with one wrong include of each kind: it must fail and name
# each of them, and nothing else. Then the graph written for the real tree must keep its arrows
# one way.
#   cmake -DCHECK=<CheckFences.cmake> -DFIXTURES=<folder> -DREAL_FENCES=<build>/fences.cmake -P ...
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${CMAKE_COMMAND} -DFENCES=${FIXTURES}/fences.cmake -DSOURCE_ROOT=${FIXTURES}/src
          -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong includes:\n${output}")
endif()

set(expected
  "low/Low.cpp includes \"high/High.h\": low may not call high"
  "low/Sneaky.cpp includes \"../high/High.h\": low may not call high"
  "low/Public.h includes <sqlite3.h> in a public header"
  "high/High.cpp includes \"low/private/Secret.h\": a private header of low"
  "high/Raw.cpp includes <sqlite3.h>: only low may include sqlite3.h")
set(failures "")
foreach(violation ${expected})
  string(FIND "${output}" "fence: ${violation}" at)
  if(at EQUAL -1)
    string(APPEND failures "not reported: ${violation}\n")
  endif()
endforeach()
string(REGEX MATCHALL "fence: " reported "${output}")
list(LENGTH reported reportedCount)
list(LENGTH expected expectedCount)
if(NOT reportedCount EQUAL expectedCount)
  string(APPEND failures "${reportedCount} reported, ${expectedCount} expected\n")
endif()

# {module, module it may call (1) or not (0)} in the real tree.
include(${REAL_FENCES})
set(pairs
  "platform basekit 0"     "basekit platform 1"      "basekit common 0"
  "common basekit 1"       "deskkit storagekit 0"    "citekit platform_html 1"
  "storagekit app_model 0" "app_model platform_store 1"
  "app_model app_stack 0"  "app_model app_import 0"  "app_stack app_model 1"
  "app_stack app_integrity 0" "app_integrity app_model 1" "app_import app_shell 0"
  "app_shell app_model 1"  "native-host common 1")
list(APPEND pairs
  "advancedfind platform_store 1" "advancedfind app_model 0" "app_find advancedfind 1")
foreach(pair ${pairs})
  string(REPLACE " " ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  list(GET pair 2 allowed)
  if(NOT from IN_LIST FENCE_MODULES OR NOT to IN_LIST FENCE_MODULES)
    string(APPEND failures "not a fenced module: ${from} or ${to}\n")
  elseif(to IN_LIST FENCE_MAY_CALL_${from})
    if(NOT allowed)
      string(APPEND failures "${from} may call ${to}\n")
    endif()
  elseif(allowed)
    string(APPEND failures "${from} may not call ${to}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}check output:\n${output}")
endif()
