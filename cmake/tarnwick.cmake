# Build helpers shared by every subsystem.
#
# Each folder under src/ is one static library tw_<name> made from the .cpp files in it,
# linked to the libraries of the folders below it that it uses (see src/CMakeLists.txt).

set(TW_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wcast-align -Wnon-virtual-dtor -Wold-style-cast -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wno-format-nonliteral -Wimplicit-fallthrough -Wmissing-declarations)

add_library(tw_options INTERFACE)
target_compile_options(tw_options INTERFACE ${TW_WARNINGS} -ffp-contract=off -fno-fast-math)
target_include_directories(tw_options INTERFACE
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
set(TARNWICK_SHARED_DATA "${PROJECT_SOURCE_DIR}/../shared/data/models" CACHE PATH
    "Folder of the real-world models used by some tests")

target_compile_definitions(tw_options INTERFACE
    TARNWICK_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    TARNWICK_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    TARNWICK_VERSION_PATCH=${PROJECT_VERSION_PATCH})


# tw_add_subsystem(<name> [DIR <folder under src>] [DEPS <libraries below it>...])
# A folder without sources yet is an interface library, so that the layers above can name it.
function(tw_add_subsystem name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/*.cpp)
  if(sources)
    add_library(tw_${name} STATIC ${sources})
    target_link_libraries(tw_${name} PUBLIC ${ARG_DEPS} PRIVATE tw_options)
  else()
    add_library(tw_${name} INTERFACE)
    target_link_libraries(tw_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Warnings that test code (test programs and the test kit's libraries) leaves off.
set(TW_TEST_WARNINGS -Wno-old-style-cast -Wno-conversion -Wno-double-promotion
    -Wno-null-dereference -Wno-maybe-uninitialized)

# tw_add_test(<folder under tests> <library>... [ISOLATED <suite>...]): one test program per
# folder under tests/, linked against its own subsystem's library (and so those below it) and the
# test kit. CTest runs the program once per test suite; the suites named after ISOLATED run once
# per test case, each case in a process of its own (cases that share process-wide state).
function(tw_add_test name)
  cmake_parse_arguments(ARG "" "" "ISOLATED" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources} $<TARGET_OBJECTS:tw_test_main>)
  target_link_libraries(test_${name} PRIVATE tw_options ${ARG_UNPARSED_ARGUMENTS} tw_testkit
      GTest::gtest GTest::gmock)
  target_compile_options(test_${name} PRIVATE ${TW_TEST_WARNINGS} -O0 -g1)
  set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  tw_register_suites(test_${name} ${name} "${ARG_ISOLATED}")
  add_dependencies(test_${name} tarnwick tarnwick-host tarnwick-probe)
endfunction()

# tw_register_suites(<target> <folder> <isolated suites>): after each link, lists the program's
# tests and writes the CTest file that cmake/gtest_suites.cmake makes of them; CTest reads it
# through the directory's TEST_INCLUDE_FILES.
function(tw_register_suites target folder isolated)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  string(REPLACE ";" "," isolated_arg "${isolated}")
  add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DFOLDER=${folder}
              -DOUT=${ctest_file} -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} -DTIMEOUT=900
              "-DISOLATED=${isolated_arg}" -P ${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake
      BYPRODUCTS ${ctest_file}
      VERBATIM)
  # A change of the script links the program again, so that the list is written anew.
  set_property(TARGET ${target} APPEND PROPERTY
      LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file}
      "if(EXISTS [==[${ctest_file}]==])\n"
      "  include([==[${ctest_file}]==])\n"
      "else()\n"
      "  add_test([==[${folder}:NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
      "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tw_link_polyclipping(<target>): the Clipper polygon library (Debian's libpolyclipping-dev) as
# an independent oracle for tests and benchmarks of the region library; never linked into the
# module.
function(tw_link_polyclipping target)
  find_path(POLYCLIPPING_INCLUDE_DIR polyclipping/clipper.hpp REQUIRED)
  find_library(POLYCLIPPING_LIBRARY polyclipping REQUIRED)
  target_include_directories(${target} SYSTEM PRIVATE ${POLYCLIPPING_INCLUDE_DIR})
  target_link_libraries(${target} PRIVATE ${POLYCLIPPING_LIBRARY})
endfunction()
