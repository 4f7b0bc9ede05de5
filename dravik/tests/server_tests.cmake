# Tests of the control and data connections and of the dravik program.
ventiq_add_test(dravikserver_test SOURCES dravikserver_test.cpp testclient.cpp testclient.h LIBS dravikserver LABELS dravik)
ventiq_add_test(dravikprocess_test SOURCES dravikprocess_test.cpp testclient.cpp testclient.h LIBS dravikserver LABELS dravik)
add_dependencies(dravikprocess_test dravik)
