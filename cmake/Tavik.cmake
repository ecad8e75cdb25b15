# tavik_library(<target> DEPS <libs...>)
# A static library of every .cpp in the current folder, and, when tests/ holds .cpp files, a
# GoogleTest executable of them registered with ctest. New files need no CMake edit.
function(tavik_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_srcs AND BUILD_TESTING)
    add_executable(${target}_tests ${test_srcs})
    target_link_libraries(${target}_tests PRIVATE ${target} tavik_test_support ${ARG_TEST_DEPS} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "TAVIK_BUILD_DIR=${PROJECT_BINARY_DIR};TAVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# tavik_session_tests(<target> DIR <folder> WRAPPER <script> DEPS <libs...>)
# A GoogleTest executable of <folder>/*.cpp whose every run, the test listing included, goes
# through WRAPPER: for tests that need a desktop session of their own (a private bus and keyring,
# or deliberately none).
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
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tavik_test_support GTest::gtest_main GTest::gmock)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/${ARG_WRAPPER})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TAVIK_BUILD_DIR=${PROJECT_BINARY_DIR};TAVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
