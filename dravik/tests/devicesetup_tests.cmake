# Device set-up of the strand list, and the dravik program end to end with
# the fixture database and the fan simulator.
if(TARGET modbus AND TARGET ruvobusv3 AND TARGET fansim_core)
  ventiq_add_test(devicesetup_test SOURCES devicesetup_test.cpp StrandFixture.h
    LIBS dravikcore testdb fansim_core LABELS dravik TIMEOUT 300)
  add_dependencies(devicesetup_test modbus ruvobusv3)
  if(TARGET ftdi_double)
    add_dependencies(devicesetup_test ftdi_double)
  endif()
endif()
if(TARGET modbus AND TARGET ruvobusv3 AND TARGET fansim_core)
  ventiq_add_test(dravik_e2e_test SOURCES dravik_e2e_test.cpp testclient.cpp testclient.h StrandFixture.h
    LIBS dravikserver dravikcore testdb fansim_core LABELS dravik TIMEOUT 300)
  add_dependencies(dravik_e2e_test dravik modbus ruvobusv3)
  if(TARGET ftdi_double)
    add_dependencies(dravik_e2e_test ftdi_double)
  endif()
endif()
