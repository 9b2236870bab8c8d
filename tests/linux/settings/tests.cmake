# The settings panel, the Info file and the Linux update pieces, on Qt's offscreen platform.
add_executable(settings_tests
    ${CMAKE_CURRENT_LIST_DIR}/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InfoFileBundleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsPanelTest.cpp
)
target_compile_definitions(settings_tests PRIVATE
    WAKECUP_SHIPPED_INFO_FILE="${PROJECT_SOURCE_DIR}/data/Info.json")
target_link_libraries(settings_tests PRIVATE wakecup_test_support wakecup_linux GTest::gtest)
gtest_discover_tests(settings_tests TEST_PREFIX settings_ DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
