# The command line's parser, and the control interface end to end against the real program.
wakecup_add_test(cli_test ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp)
target_link_libraries(cli_test PRIVATE wakecup_cli)

if(TARGET wakecup)
    add_test(NAME e2e_control
        COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/control_e2e.py $<TARGET_FILE:wakecup>)
    set_tests_properties(e2e_control PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()
