# Tests of the closed-lid services.
wakecup_add_test(lid_sleep_control_test
    ${CMAKE_CURRENT_LIST_DIR}/LidSleepControllerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LidSleepControllerLidSwitchTest.cpp
)
wakecup_add_test(lid_rule_test
    ${CMAKE_CURRENT_LIST_DIR}/SudoersRuleTest.cpp
)
wakecup_add_test(lid_services_test
    ${CMAKE_CURRENT_LIST_DIR}/ClamshellMonitorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThermalMonitorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DisplaySleeperTest.cpp
)
wakecup_add_test(lid_flow_test ${CMAKE_CURRENT_LIST_DIR}/LidFlowTest.cpp)
