# Strands: answer queue, ad-hoc and scan queues, automatic addressing, strand
# entry, strand init and the strand list of the communication process.
target_sources(dravikcore PRIVATE
  AntwortQueue.cpp AntwortQueue.h
  AbfrageQueue.cpp AbfrageQueue.h
  ScanQueue.cpp ScanQueue.h
  MODBUSAutoAddressHandler.cpp MODBUSAutoAddressHandler.h
  StrangEntry.cpp StrangEntry.h
  StrangInit.cpp StrangInit.h
  StrangListe.cpp StrangListe.h)
target_link_libraries(dravikcore PUBLIC Qt6::Network)
