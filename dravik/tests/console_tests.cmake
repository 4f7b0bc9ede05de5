# Tests of the administrator console: figures, password and the console form
# (offscreen), with the server object over real loopback connections.
ventiq_add_test(consolecore_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/consolecore_test.cpp
  LIBS dravikconsolecore LABELS console)
if(TARGET dravikconsole)
  ventiq_add_test(console_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/testclient.cpp ${CMAKE_CURRENT_LIST_DIR}/testclient.h
    LIBS dravikconsole LABELS console)
  target_include_directories(console_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  add_dependencies(console_test dravik dravikpasswd)
endif()
