# Tests of the strands, their queues, the automatic addressing and the strand
# list (label "strand").
ventiq_add_test(strand_queues_test SOURCES strand_queues_test.cpp LIBS dravikcore LABELS strand)
