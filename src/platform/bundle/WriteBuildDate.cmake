# Run by the build on every invocation:
#   cmake -DOUTPUT=<BuildDate.cpp> -DSOURCES=<source folder> -P WriteBuildDate.cmake
# Writes the build date source when it is missing or when a file under SOURCES is newer than it.
# A build that compiles nothing new leaves the file, and so everything linked from it, untouched.
if(NOT OUTPUT OR NOT SOURCES)
  message(FATAL_ERROR "WriteBuildDate.cmake needs OUTPUT and SOURCES")
endif()

set(stale FALSE)
if(NOT EXISTS "${OUTPUT}")
  set(stale TRUE)
else()
  file(GLOB_RECURSE sources LIST_DIRECTORIES FALSE "${SOURCES}/*")
  foreach(source IN LISTS sources)
    if("${source}" IS_NEWER_THAN "${OUTPUT}")
      set(stale TRUE)
      break()
    endif()
  endforeach()
endif()
if(NOT stale)
  return()
endif()

# The reader takes the date as local time in Auckland. SOURCE_DATE_EPOCH, when set, fixes it.
set(ENV{TZ} "Pacific/Auckland")
string(TIMESTAMP date "%a %b %d %H:%M:%S %Y")
string(REGEX REPLACE "^([A-Za-z]+ [A-Za-z]+ )0" "\\1" date "${date}")

set(content "// Written by the build (src/platform/bundle/WriteBuildDate.cmake); do not edit.
#include \"platform/bundle/BuildDate.h\"

const char* const platform::buildinfo::buildDate = \"${date}\";
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
