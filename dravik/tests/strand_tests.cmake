# Tests of the strands, their queues, the automatic addressing and the strand
# list (label "strand").
ventiq_add_test(strand_queues_test SOURCES strand_queues_test.cpp LIBS dravikcore LABELS strand)

# The strand list on a fixture database with the real protocol libraries.
ventiq_add_test(strandlist_test SOURCES strandlist_test.cpp StrandFixture.h LIBS dravikcore testdb LABELS strand TIMEOUT 300)
if(TARGET modbus AND TARGET ruvobusv3)
  add_dependencies(strandlist_test modbus ruvobusv3)
endif()
