# Tests of the control and data connections and of the dravik program.
ventiq_add_test(dravikserver_test SOURCES dravikserver_test.cpp testclient.cpp testclient.h LIBS dravikserver LABELS dravik)
ventiq_add_test(dravikprocess_test SOURCES dravikprocess_test.cpp testclient.cpp testclient.h LIBS dravikserver LABELS dravik)
add_dependencies(dravikprocess_test dravik)

# Fuzz entry of the frame parsers: a libFuzzer target with clang and
# VENTIQ_FUZZ (run: bin/frames_fuzz dravik/tests/frames_corpus), and the
# stored corpus in every build.
if(VENTIQ_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(frames_fuzz frames_fuzz.cpp)
  target_link_libraries(frames_fuzz PRIVATE gemeinsam)
  ventiq_fuzz_instrument(frames_fuzz)
endif()
add_executable(frames_fuzz_corpus frames_fuzz.cpp ${CMAKE_SOURCE_DIR}/dravik/fuzz/corpus_driver.cpp)
target_link_libraries(frames_fuzz_corpus PRIVATE gemeinsam)
ventiq_warnings(frames_fuzz_corpus)
add_test(NAME frames_fuzz_corpus COMMAND frames_fuzz_corpus ${CMAKE_CURRENT_SOURCE_DIR}/frames_corpus)
set_tests_properties(frames_fuzz_corpus PROPERTIES LABELS dravik TIMEOUT 120)
