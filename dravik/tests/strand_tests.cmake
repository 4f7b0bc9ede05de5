# Tests of the strands, their queues, the automatic addressing and the strand
# list (label "strand").
ventiq_add_test(strand_queues_test SOURCES strand_queues_test.cpp LIBS dravikcore LABELS strand)

# The strand list on a fixture database with the real protocol libraries.
# With the transport library's wait for thread messages, to show that the
# strand list's shutdown ends it.
qt_wrap_cpp(strandlist_wait_moc ${CMAKE_SOURCE_DIR}/buslib/transport/ThreadMessageWait.h)
ventiq_add_test(strandlist_test SOURCES strandlist_test.cpp StrandFixture.h
  ${CMAKE_SOURCE_DIR}/buslib/transport/ThreadMessageWait.cpp ${strandlist_wait_moc}
  LIBS dravikcore testdb LABELS strand TIMEOUT 300)
target_include_directories(strandlist_test PRIVATE ${CMAKE_SOURCE_DIR}/buslib/transport)
if(TARGET modbus AND TARGET ruvobusv3)
  add_dependencies(strandlist_test modbus ruvobusv3)
endif()

# End to end with the fan simulator (Modbus over TCP, ruvoBUS over a pseudo-terminal).
if(TARGET modbus AND TARGET ruvobusv3 AND TARGET fansim_core)
  ventiq_add_test(strandlist_e2e_test SOURCES strandlist_e2e_test.cpp StrandFixture.h
    LIBS dravikcore testdb fansim_core LABELS strand TIMEOUT 600)
  add_dependencies(strandlist_e2e_test modbus ruvobusv3)
endif()

# The strand list inside the real server object.
if(TARGET modbus AND TARGET ruvobusv3 AND TARGET fansim_core AND TARGET dravikserver)
  ventiq_add_test(strand_server_test SOURCES strand_server_test.cpp testclient.cpp testclient.h StrandFixture.h
    LIBS dravikcore dravikserver testdb fansim_core LABELS strand TIMEOUT 300)
  add_dependencies(strand_server_test modbus ruvobusv3)
endif()
