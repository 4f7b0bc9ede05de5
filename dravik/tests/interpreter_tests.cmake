# Tests of the bus stack binding, the sender, the value conversions and the
# FCL interpreter (label "interpreter").
add_subdirectory(testbus)
foreach(t busstackapi_test sender_test conversion_test interpreter_test)
  ventiq_add_test(${t} SOURCES ${t}.cpp InterpreterFixture.h LIBS dravikcore LABELS interpreter)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/testbus)
  add_dependencies(${t} testbus testbus_nobt)
endforeach()
