# Administrator console and tray icon of the communication process, and the
# tool that sets the console password. The console needs Qt Widgets; without
# it the program is built headless as before.
add_library(dravikconsolecore STATIC
  ConsolePassword.cpp ConsolePassword.h
  SystemInfo.cpp SystemInfo.h)
target_include_directories(dravikconsolecore PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dravikconsolecore PUBLIC gemeinsam Qt6::Core Qt6::Network)
ventiq_warnings(dravikconsolecore)

# The low-memory watch runs in the program with or without console.
target_link_libraries(dravik PRIVATE dravikconsolecore)

ventiq_add_executable(dravikpasswd ConsolePasswordTool.cpp)
target_link_libraries(dravikpasswd PRIVATE dravikconsolecore)

if(TARGET Qt6::Widgets AND TARGET gemeinsamwidgets)
  add_library(dravikconsole STATIC
    LoginForm.cpp LoginForm.h
    MainForm.cpp MainForm.h
    ScopeWidget.cpp ScopeWidget.h)
  target_include_directories(dravikconsole PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(dravikconsole PUBLIC dravikserver dravikconsolecore gemeinsamwidgets Qt6::Widgets)
  ventiq_warnings(dravikconsole)
  target_link_libraries(dravik PRIVATE dravikconsole)
  target_compile_definitions(dravik PRIVATE VENTIQ_DRAVIK_CONSOLE)
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/tests/console_tests.cmake OPTIONAL)
