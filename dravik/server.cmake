# Control and data connections, port hand-out and the server object.
add_library(dravikserver STATIC
  ConnectionSettings.cpp ConnectionSettings.h
  ControlServer.cpp ControlServer.h
  DataServer.cpp DataServer.h
  Dravik.cpp Dravik.h
  PipeServer.cpp PipeServer.h
  StrangListeInterface.h
)
target_include_directories(dravikserver PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dravikserver PUBLIC gemeinsam Qt6::Core Qt6::Network)
ventiq_warnings(dravikserver)
ventiq_add_executable(dravik main.cpp)
target_link_libraries(dravik PRIVATE dravikserver dravikcore)
