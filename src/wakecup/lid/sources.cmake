# The closed-lid services: lid-sleep control with its sudoers rule, lid, displays, thermal state.
target_sources(wakecup_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../LidSleepController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../SudoersRule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ClamshellMonitor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ThermalMonitor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../DisplaySleeper.cpp
)
