# The command line's parser, and the control interface end to end against the real program.
wakecup_add_test(cli_test ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp)
target_link_libraries(cli_test PRIVATE wakecup_cli)

if(TARGET wakecup)
    add_test(NAME e2e_control
        COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/control_e2e.py $<TARGET_FILE:wakecup>)
    set_tests_properties(e2e_control PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()

# The interface's own rules over a private bus, in front of a controller over fakes.
wakecup_add_test(control_interface_test
    ${CMAKE_CURRENT_LIST_DIR}/ControlInterfaceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../system/PrivateBus.cpp
)
target_include_directories(control_interface_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../system)
target_link_libraries(control_interface_test PRIVATE wakecup_linux)
