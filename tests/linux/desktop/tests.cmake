# The desktop back end on Qt's offscreen platform, with a private session bus.
add_executable(desktop_tests
    ${CMAKE_CURRENT_LIST_DIR}/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AlertTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StatusItemTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SniMenuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrayHostTest.cpp
)
target_link_libraries(desktop_tests PRIVATE wakecup_test_support wakecup_linux GTest::gtest)
gtest_discover_tests(desktop_tests TEST_PREFIX desktop_ DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The exported menu over D-Bus needs Qt's desktop platform: the same test under Xvfb.
add_test(NAME desktop_sni_menu_on_x11
    COMMAND xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp"
        $<TARGET_FILE:desktop_tests> --gtest_filter=StatusNotifierMenu.*)
set_tests_properties(desktop_sni_menu_on_x11 PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=xcb)

# wakecup end to end in a real X11 tray (Xvfb, trayer, xdotool, ImageMagick, python3-dbusmock).
add_test(NAME e2e_tray
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/tray_e2e.py $<TARGET_FILE:wakecup>)
set_tests_properties(e2e_tray PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)

# wakecup end to end on real panels (xfce4-panel, lxqt-panel), a real power manager
# (xfce4-power-manager) and a headless Wayland compositor (weston).
add_test(NAME e2e_panels
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/panels_e2e.py $<TARGET_FILE:wakecup>)
set_tests_properties(e2e_panels PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
