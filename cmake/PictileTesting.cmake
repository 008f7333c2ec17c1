# pictile_add_test(NAME SOURCES a.cpp ... LIBS lib ... [WINDOW])
# One QtTest program per unit, registered with CTest under its own name. WINDOW tests run on Qt's
# offscreen platform, so the whole suite runs without a display.
set(PICTILE_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "The shared folder beside the checkout (bmpsuite)")

function(pictile_add_test name)
  cmake_parse_arguments(T "WINDOW" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    PICTILE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PICTILE_SHARED_DIR="${PICTILE_SHARED_DIR}"
    PICTILE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  # A crash must fail the test at once. Qt Test's crash handler forks a debugger for a stack trace, and
  # after heap corruption the fork waits for the allocator's lock that the crashing code still holds: the
  # test then hangs until CTest's timeout. The sanitizers print their own stack traces.
  set(env "QT_QPA_PLATFORM=offscreen" "QTEST_DISABLE_STACK_DUMP=1")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
