# System services of the Linux back end and the privileged helper.
set(WAKECUP_SYSTEM_TESTS ${CMAKE_CURRENT_LIST_DIR})

wakecup_add_test(system_sysfs_test
    ${WAKECUP_SYSTEM_TESTS}/SysfsDisplayListTest.cpp
    ${WAKECUP_SYSTEM_TESTS}/SysfsThermalStateTest.cpp
)
target_link_libraries(system_sysfs_test PRIVATE wakecup_linux)

wakecup_add_test(system_admin_shell_test ${WAKECUP_SYSTEM_TESTS}/AdminShellTest.cpp)
target_link_libraries(system_admin_shell_test PRIVATE wakecup_linux)

wakecup_add_test(system_pmset_test ${WAKECUP_SYSTEM_TESTS}/PmsetHelperTest.cpp)
target_link_libraries(system_pmset_test PRIVATE wakecup_pmset_core)
target_compile_definitions(system_pmset_test PRIVATE
    WAKECUP_PMSET_PATH="$<TARGET_FILE:wakecup_pmset>")
add_dependencies(system_pmset_test wakecup_pmset)

# Private session and system buses with python3-dbusmock services.
wakecup_add_test(system_dbus_test
    ${WAKECUP_SYSTEM_TESTS}/DBusServicesTest.cpp
    ${WAKECUP_SYSTEM_TESTS}/PrivateBus.cpp
)
target_link_libraries(system_dbus_test PRIVATE wakecup_linux)

# The factory, under an offscreen QGuiApplication with private buses as the desktop's.
wakecup_add_test(system_services_test
    ${WAKECUP_SYSTEM_TESTS}/SystemServicesTest.cpp
    ${WAKECUP_SYSTEM_TESTS}/PrivateBus.cpp
)
target_link_libraries(system_services_test PRIVATE wakecup_linux)
target_compile_definitions(system_services_test PRIVATE
    WAKECUP_EXPECTED_HELPER="${CMAKE_INSTALL_FULL_LIBEXECDIR}/wakecup/pmset"
    WAKECUP_BUILD_TREE="${PROJECT_BINARY_DIR}")

# The helper against a real systemd-logind in a private mount namespace (root only; skipped
# elsewhere).
add_test(NAME system_pmset_real_logind
    COMMAND /bin/sh ${WAKECUP_SYSTEM_TESTS}/real_logind_test.sh $<TARGET_FILE:wakecup_pmset>)
set_tests_properties(system_pmset_real_logind PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# The application's sudoers rule for the multi-user test below.
add_executable(wakecup_rule_probe ${WAKECUP_SYSTEM_TESTS}/RuleProbe.cpp)
target_link_libraries(wakecup_rule_probe PRIVATE wakecup_core)

# Two users, real sudo, visudo and systemd-logind in a private mount namespace (root only;
# skipped elsewhere).
add_test(NAME system_pmset_two_users
    COMMAND /bin/sh ${WAKECUP_SYSTEM_TESTS}/two_users_test.sh $<TARGET_FILE:wakecup_pmset>
            $<TARGET_FILE:wakecup_rule_probe>)
set_tests_properties(system_pmset_two_users PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# The idle lock against the real xfce4-power-manager under Xvfb, on private buses.
wakecup_add_test(system_real_power_manager_test
    ${WAKECUP_SYSTEM_TESTS}/RealPowerManagerTest.cpp
    ${WAKECUP_SYSTEM_TESTS}/PrivateBus.cpp
)
target_link_libraries(system_real_power_manager_test PRIVATE wakecup_linux)

# logind's lid settings and locks, the xfconf lever and a timed-out helper, on private buses.
wakecup_add_test(system_lid_switch_test
    ${WAKECUP_SYSTEM_TESTS}/LidSwitchServicesTest.cpp
    ${WAKECUP_SYSTEM_TESTS}/PrivateBus.cpp
)
target_link_libraries(system_lid_switch_test PRIVATE wakecup_linux)
# The same program against a real xfce4-power-manager, in a mount namespace where logind counts
# as running (root only; skipped elsewhere).
add_test(NAME system_xfpm_namespace
    COMMAND /bin/sh ${WAKECUP_SYSTEM_TESTS}/xfpm_namespace_test.sh
            $<TARGET_FILE:system_lid_switch_test>)
set_tests_properties(system_xfpm_namespace PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
