# Build helpers shared by every folder of the suite.

# Warnings for our own code only (third-party headers come in as system includes).
# With VENTIQ_WERROR they stop the build; the code moc and the other Qt
# generators write is compiled with the target, and it keeps to the same rule.
function(ventiq_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VENTIQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A libFuzzer target (clang): coverage, AddressSanitizer and UBSan, with the
# suite's built-in sanitizer settings (a small quarantine of freed blocks).
function(ventiq_fuzz_instrument target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport/fuzz/AsanOptions.cpp)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  ventiq_warnings(${target})
endfunction()

# Embeds the suite's version into a module as its "version resource", so that
# the file version of any built program or library can be read from the file
# itself (see gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h).
function(ventiq_embed_version target)
  set(src ${CMAKE_BINARY_DIR}/generated/version_${target}.c)
  file(WRITE ${src}.in
"/* generated: file version of ${target} */
__attribute__((used, visibility(\"hidden\")))
const char ventiq_file_version_${target}[] = \"\\001VENTIQFILEVERSION=@PROJECT_VERSION_MAJOR@.@PROJECT_VERSION_MINOR@.@PROJECT_VERSION_PATCH@.@PROJECT_VERSION_TWEAK@\\001\";
")
  configure_file(${src}.in ${src} @ONLY)
  target_sources(${target} PRIVATE ${src})
endfunction()

# A program of the suite: warnings on, version embedded.
function(ventiq_add_executable target)
  add_executable(${target} ${ARGN})
  ventiq_warnings(${target})
  ventiq_embed_version(${target})
endfunction()

# A library that other programs load by file name: NAME.so without a "lib"
# prefix, next to the programs, finding its siblings through $ORIGIN.
function(ventiq_add_module_library target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  ventiq_warnings(${target})
  ventiq_embed_version(${target})
endfunction()

# A GoogleTest program registered with CTest under the given labels.
#   ventiq_add_test(NAME SOURCES a.cpp b.cpp LIBS x y LABELS common [TIMEOUT s])
# The test program itself, shared by both kinds of tests; T_TIMEOUT gets
# its default in the caller's scope.
macro(ventiq_test_program name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  # Every test program ends the processes it started, also when it dies.
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/testsupport/ProcessGuard.cpp)
  ventiq_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The sanitizer build runs several times slower.
  if(VENTIQ_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
endmacro()

function(ventiq_add_test name)
  ventiq_test_program(${name} ${ARGN})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VENTIQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;VENTIQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# The embedded Firebird engine reads its configuration from the folder that
# $FIREBIRD names. The suite ships its own (several processes share one
# database file), made next to the programs: links to the system's engine
# parts and our own firebird.conf.
function(ventiq_prepare_firebird_config)
  set(sys /usr/lib/x86_64-linux-gnu/firebird/3.0)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(sys /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/firebird/3.0)
  endif()
  set(dst ${CMAKE_BINARY_DIR}/bin/firebird)
  file(MAKE_DIRECTORY ${dst})
  foreach(part plugins intl lib firebird.msg plugins.conf)
    if(EXISTS ${sys}/${part})
      file(CREATE_LINK ${sys}/${part} ${dst}/${part} SYMBOLIC)
    else()
      message(WARNING "Firebird part ${sys}/${part} not found: the embedded engine will not start")
    endif()
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/config/firebird/firebird.conf ${dst}/firebird.conf COPYONLY)
endfunction()

# A protocol library loaded by file name (NAME.so): its protocol class in a
# static NAME_core library that tests drive in-process, the exports in
# NAME_exports.cpp, linked against the transport library. Calls inside the
# library bind to its own functions, never to an export of the same name in
# another module (the transport has shutdown_dll too).
#   ventiq_add_protocol_library(NAME CORE_SOURCES a.cpp a.h ...)
function(ventiq_add_protocol_library name)
  cmake_parse_arguments(P "" "" "CORE_SOURCES" ${ARGN})
  add_library(${name}_core STATIC ${P_CORE_SOURCES})
  set_target_properties(${name}_core PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name}_core PUBLIC busstack)
  ventiq_warnings(${name}_core)
  ventiq_add_module_library(${name} ${name}_exports.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  add_subdirectory(tests)
endfunction()

# A test of real windows on an X server of its own (xvfb-run), for what the
# offscreen platform cannot show: focus, keys from the X server, docking,
# stacking and drags with real pointer events. Without xvfb-run the test
# reports that it was skipped.
#   ventiq_add_xvfb_test(NAME SOURCES a.cpp LIBS x y LABELS l [TIMEOUT s])
find_program(VENTIQ_XVFB_RUN xvfb-run)
find_program(VENTIQ_XDOTOOL xdotool)
function(ventiq_add_xvfb_test name)
  ventiq_test_program(${name} ${ARGN})
  if(VENTIQ_XVFB_RUN AND VENTIQ_XDOTOOL)
    add_test(NAME ${name} COMMAND ${VENTIQ_XVFB_RUN} -a -s "-screen 0 1600x1000x24" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;VENTIQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;VENTIQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  else()
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "${name} skipped: xvfb-run or xdotool is missing (scripts/packages.txt: xvfb, xauth, xdotool)")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
