# pictile_add_test(NAME SOURCES a.cpp ... LIBS lib ... [WINDOW])
# One QtTest program per unit, registered with CTest under its own name. WINDOW tests run on Qt's
# offscreen platform, so the whole suite runs without a display.
#
# pictile_register_test(NAME COMMAND program [ARGUMENT...]): every test is registered through it (the
# unit tests by pictile_add_test), so that each runs in a folder of its own: tests/support/isolated.sh gives
# it a home, configuration, cache, runtime and temporary folder under BUILD/test-work/NAME and removes them
# after, and a test program built here runs with QStandardPaths' test mode on (tests/support/TestMode.cpp).
# A test added with add_test alone is refused at configure time (pictile_check_test_registration).
set(PICTILE_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "The shared folder beside the checkout (bmpsuite)")

function(pictile_register_test name)
  cmake_parse_arguments(R "" "" "COMMAND" ${ARGN})
  list(POP_FRONT R_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  add_test(NAME ${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/isolated.sh ${CMAKE_BINARY_DIR}/test-work/${name}
                   ${program} ${R_COMMAND})
  set_property(GLOBAL APPEND PROPERTY PICTILE_REGISTERED_TESTS ${name})
endfunction()

function(pictile_add_test name)
  cmake_parse_arguments(T "WINDOW" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestMode.cpp)
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    PICTILE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PICTILE_SHARED_DIR="${PICTILE_SHARED_DIR}"
    PICTILE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  pictile_register_test(${name} COMMAND ${name})
  # A crash must fail the test at once. Qt Test's crash handler forks a debugger for a stack trace, and
  # after heap corruption the fork waits for the allocator's lock that the crashing code still holds: the
  # test then hangs until CTest's timeout. The sanitizers print their own stack traces.
  set(env "QT_QPA_PLATFORM=offscreen" "QTEST_DISABLE_STACK_DUMP=1")
  # The unit tests: what ./build.sh check runs (ctest -L unit).
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS unit)
endfunction()

# Fails the configuration when a test of DIR or of a folder below it was not registered through
# pictile_register_test: it would run in the player's own home and temporary folder.
function(pictile_check_test_registration dir)
  get_property(registered GLOBAL PROPERTY PICTILE_REGISTERED_TESTS)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  foreach(test IN LISTS tests)
    if(NOT test IN_LIST registered)
      message(FATAL_ERROR "The test ${test} (${dir}) was added with add_test: register it with "
                          "pictile_register_test or pictile_add_test, which give it folders of its own")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    pictile_check_test_registration(${subdirectory})
  endforeach()
endfunction()
