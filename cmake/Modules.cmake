# One static library per source folder. A folder's sources are globbed, so adding a file
# needs no edit here; an empty folder gives an interface library with the same name.
#   add_source_module(<target> <folder> [DEPS <targets...>] [DEFS <defs...>])
function(add_source_module target folder)
  cmake_parse_arguments(M "" "" "DEPS;DEFS;EXCLUDE" ${ARGN})
  # <folder> may be a list: folders whose code calls each other both ways share one library.
  set(srcs)
  set(hdrs)
  foreach(f ${folder})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${f}/*.cpp ${CMAKE_SOURCE_DIR}/${f}/*.c
         ${CMAKE_SOURCE_DIR}/${f}/*.qrc ${CMAKE_SOURCE_DIR}/${f}/*.ui)
    file(GLOB_RECURSE h CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${f}/*.h)
    list(APPEND srcs ${s})
    list(APPEND hdrs ${h})
  endforeach()
  foreach(ex ${M_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  set(has_code FALSE)
  foreach(s ${srcs})
    if(s MATCHES "\\.(cpp|c)$")
      set(has_code TRUE)
    endif()
  endforeach()
  if(has_code)
    # Objects are compiled once: for the static library and, in the engine, for libVexel.so.
    add_library(${target}_obj OBJECT ${srcs} ${hdrs})
    target_include_directories(${target}_obj PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target}_obj PUBLIC ${M_DEPS})
    target_compile_definitions(${target}_obj PUBLIC ${M_DEFS})
    add_library(${target} STATIC $<TARGET_OBJECTS:${target}_obj>)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${M_DEPS})
    target_compile_definitions(${target} PUBLIC ${M_DEFS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
    target_compile_definitions(${target} INTERFACE ${M_DEFS})
  endif()
endfunction()

# A GoogleTest program of one test folder; every test becomes a ctest test.
#   add_unit_test(<name> [SOURCES ...] [LIBS ...] [QT] [XVFB] [DESKTOP] [TIMEOUT s] [ALONE files...])
# QT: a QApplication exists for the whole run (tests/support/QtTestMain.cpp), offscreen.
# XVFB: the tests need the real X server that scripts/test.sh starts.
# DESKTOP: each test starts X servers of its own for the real program (tests/e2e/program):
# they take turns among themselves, not with the tests of the shared display.
include(GoogleTest)
function(add_unit_test name)
  cmake_parse_arguments(T "QT;XVFB;DESKTOP" "TIMEOUT" "SOURCES;LIBS;ALONE" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT T_SOURCES)
    message(STATUS "${name}: no test sources yet")
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
      VEXEL_TESTDATA_DIR="${VEXEL_TESTDATA_DIR}"
      VEXEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VEXEL_BINARY_DIR="${CMAKE_BINARY_DIR}"
      LUMARIS_PROGRAM_DIR="${LUMARIS_PROGRAM_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # A test program's files are compiled eight to a unit: each reparses gtest, Qt and the engine
  # headers otherwise, and that was two thirds of the tests' compile time.
  if(VEXEL_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A fixture in an unnamed namespace is only "used in another file" because of the unit.
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
    # Files whose own helpers share a name with a neighbour's are compiled on their own, and
    # so are the program's own sources some tests compile in.
    foreach(f ${T_SOURCES})
      get_filename_component(full ${f} ABSOLUTE)
      if(NOT full MATCHES "^${CMAKE_SOURCE_DIR}/tests/")
        set_source_files_properties(${full} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    foreach(f ${T_ALONE})
      if(NOT IS_ABSOLUTE ${f})
        set(f ${CMAKE_CURRENT_SOURCE_DIR}/${f})
      endif()
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  if(T_QT OR T_XVFB OR T_DESKTOP)
    target_link_libraries(${name} PRIVATE ${T_LIBS} test_support_qt GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # Line tables are all a failing test's stack trace needs; full debug information made a
  # quarter of a test program's compile time (the programs under test keep theirs).
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  # One entry only: discovery writes the properties into a script that splits lists.
  # The data folder is compiled into the tests (tests/support/TestData.cpp).
  # Window tests share one X server, its pointer and its window stack, so they take turns.
  if(T_XVFB)
    set(labels xvfb)
    set(envs "LUMARIS_TEST_DISPLAY=xvfb")
    set(lock RESOURCE_LOCK xvfb_display COST 100)
  elseif(T_DESKTOP)
    # One program on its desktops at a time: each runs exports of many megapixels.
    set(labels desktop)
    set(envs "QT_QPA_PLATFORM=offscreen")
    # Started first: taking turns, they are the longest chain, and left to the end they
    # would run alone with the other processors idle.
    set(lock RESOURCE_LOCK program_desktop COST 1000)
  else()
    set(labels unit)
    set(envs "QT_QPA_PLATFORM=offscreen")
    set(lock "")
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}" ENVIRONMENT "${envs}" ${lock})
endfunction()
