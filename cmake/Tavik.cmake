# _tavik_test_program(<target> <wrapper or "">)
# What every GoogleTest program shares: the test environment library, GoogleTest's main, the
# precompiled GoogleTest and JSON headers, and registration with ctest. A program that drives
# commands through the dispatcher also lists tavik_test_harness among its libraries.
function(_tavik_test_program target)
  target_link_libraries(${target} PRIVATE tavik_test_env GTest::gtest_main GTest::gmock)
  tavik_unoptimized_test_code(${target})
  target_precompile_headers(${target} REUSE_FROM tavik_test_env)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TAVIK_BUILD_DIR=${PROJECT_BINARY_DIR};TAVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# tavik_unoptimized_test_code(<target>)
# Test code itself compiles without optimisation: at -O2 its many expanded test bodies cost most
# of the build, while what the tests exercise (the libraries) stays optimised as shipped. The
# precompiled headers are shared, so every target that makes or reuses them takes this together.
function(tavik_unoptimized_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# tavik_library(<target> DEPS <libs...> [TEST_DEPS <libs...>])
# A static library of every .cpp in the current folder, and, when tests/ holds .cpp files, a
# GoogleTest executable of them registered with ctest. New files need no CMake edit. The tests link
# the library, the test environment and TEST_DEPS only: tests that need the whole application's
# dispatcher name tavik_test_harness there.
function(tavik_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_srcs AND BUILD_TESTING)
    add_executable(${target}_tests ${test_srcs})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS})
    _tavik_test_program(${target}_tests)
  endif()
endfunction()

# tavik_session_tests(<target> DIR <folder> WRAPPER <script> DEPS <libs...>)
# A GoogleTest executable of <folder>/*.cpp whose every run, the test listing included, goes
# through WRAPPER: for tests that need a desktop session of their own (a private bus and keyring,
# or deliberately none). DEPS names what the tests use (tavik_test_harness for the dispatcher).
function(tavik_session_tests target)
  cmake_parse_arguments(ARG "" "DIR;WRAPPER" "DEPS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/${ARG_WRAPPER})
  _tavik_test_program(${target})
endfunction()
