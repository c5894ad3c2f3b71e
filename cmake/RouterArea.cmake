# Helpers that keep each area's build description to a line or two.
# Sources are globbed per area, through the area's engine folders, so that adding a
# file or a folder never touches a shared list.

# router_library(<target> DIR <src subfolder> [DEPS <targets...>])
# Builds every .cpp under src/<DIR>, its engine folders included, into one static
# library; header-only areas become interface libraries. Includes are rooted at src/.
function(router_library target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# router_tests(<area> [DEPS <targets...>])
# tests/<area>/**/*_test.cpp become <area>_tests; files named *_threads_test.cpp
# become <area>_threads_tests, labelled "threads" for the ThreadSanitizer run.
# Test folders mirror the source folders; support headers are included by their
# path from tests/.
function(router_tests area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  file(GLOB_RECURSE thread_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_threads_test.cpp")
  set(plain_tests ${all_tests})
  if(thread_tests)
    list(REMOVE_ITEM plain_tests ${thread_tests})
  endif()
  file(GLOB_RECURSE support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp")
  foreach(kind plain threads)
    if(kind STREQUAL "plain")
      set(files ${plain_tests})
      set(name ${area}_tests)
      set(labels ${area})
    else()
      set(files ${thread_tests})
      set(name ${area}_threads_tests)
      set(labels threads)
    endif()
    if(NOT files)
      continue()
    endif()
    add_executable(${name} ${files} ${support})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_definitions(${name} PRIVATE ROUTER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}")
  endforeach()
endfunction()

# router_bench(<area> [DEPS <targets...>])
# bench/<area>/**/*.cpp become one Google Benchmark program bench_<area>.
function(router_bench area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT files)
    return()
  endif()
  add_executable(bench_${area} ${files})
  target_include_directories(bench_${area} PRIVATE "${PROJECT_SOURCE_DIR}/bench" "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(bench_${area} PRIVATE ROUTER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(bench_${area} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY ROUTER_BENCHMARKS bench_${area})
endfunction()
