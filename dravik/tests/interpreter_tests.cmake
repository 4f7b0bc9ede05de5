# Tests of the bus stack binding, the sender, the value conversions and the
# FCL interpreter (label "interpreter").
add_subdirectory(testbus)
foreach(t busstackapi_test sender_test conversion_test interpreter_test)
  ventiq_add_test(${t} SOURCES ${t}.cpp InterpreterFixture.h LIBS dravikcore LABELS interpreter)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/testbus)
  add_dependencies(${t} testbus testbus_nobt testrelvo)
endforeach()

# End to end against the real protocol libraries and the fan simulator; one
# process per library.
if(TARGET modbus AND TARGET ruvobusv3 AND TARGET fansim_core)
  add_executable(interpreter_e2e_test interpreter_e2e_test.cpp InterpreterFixture.h)
  ventiq_warnings(interpreter_e2e_test)
  target_include_directories(interpreter_e2e_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/testbus)
  target_link_libraries(interpreter_e2e_test PRIVATE dravikcore fansim_core GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(interpreter_e2e_test PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
  add_dependencies(interpreter_e2e_test modbus ruvobusv3)
  foreach(protocol Modbus Ruvobus)
    add_test(NAME interpreter_e2e_${protocol} COMMAND interpreter_e2e_test --gtest_filter=*${protocol}*)
    set_tests_properties(interpreter_e2e_${protocol} PROPERTIES LABELS interpreter TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VENTIQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;VENTIQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endif()

# Fuzzing of the reply conversion: a libFuzzer target with clang
# (bin/reply_fuzz dravik/tests/reply_corpus), and the stored corpus in every build.
if(VENTIQ_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The conversion and what it calls are compiled into the target, so that
  # the fuzzer sees their coverage.
  add_executable(reply_fuzz reply_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/dravik/ReplyConversion.cpp ${CMAKE_SOURCE_DIR}/dravik/Formel.cpp
    ${CMAKE_SOURCE_DIR}/dravik/FanAnswerCache.cpp ${CMAKE_SOURCE_DIR}/dravik/InMemTables.cpp
    ${CMAKE_SOURCE_DIR}/dravik/ruvoBUSV3PIDHandler.cpp ${CMAKE_SOURCE_DIR}/gemeinsamme_bibliotheken/FCLTools.cpp)
  target_link_libraries(reply_fuzz PRIVATE dravikcore)
  ventiq_fuzz_instrument(reply_fuzz)
endif()
add_executable(reply_fuzz_corpus reply_fuzz.cpp ${CMAKE_SOURCE_DIR}/dravik/fuzz/corpus_driver.cpp)
target_link_libraries(reply_fuzz_corpus PRIVATE dravikcore)
ventiq_warnings(reply_fuzz_corpus)
add_test(NAME reply_fuzz_corpus COMMAND reply_fuzz_corpus ${CMAKE_CURRENT_SOURCE_DIR}/reply_corpus)
set_tests_properties(reply_fuzz_corpus PROPERTIES LABELS interpreter TIMEOUT 120)
