# Helpers that keep every subsystem's CMakeLists short and alike.

# ruvov3_add_subsystem(<target> SOURCES <files...> [LINK <libs...>])
# An object library whose objects end up in libruvov3.so.
function(ruvov3_add_subsystem name)
  cmake_parse_arguments(A "" "" "SOURCES;LINK" ${ARGN})
  if(NOT A_SOURCES)
    return()
  endif()
  add_library(${name} OBJECT ${A_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name} PUBLIC ruvov3_options ${A_LINK})
  set_property(GLOBAL APPEND PROPERTY RUVOV3_SUBSYSTEMS ${name})
endfunction()

# ruvov3_add_test(<target> SOURCES <files...>)
# One GoogleTest executable linked against the shared library itself.
function(ruvov3_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ruvov3 ruvov3_test_support GTest::gtest GTest::gmock GTest::gtest_main
                                        ${A_LINK})
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
endfunction()

# ruvov3_add_bench(<target> SOURCES <files...>)
function(ruvov3_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ruvov3 benchmark::benchmark benchmark::benchmark_main ${A_LINK})
endfunction()
