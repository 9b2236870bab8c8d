# Software updates: configuration, base64 keys and the update controller.
add_executable(updates_tests
    ${CMAKE_CURRENT_LIST_DIR}/Base64CodingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SoftwareUpdateConfigurationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SparkleUpdateControllerTest.cpp
)
# The real URL parser of the Linux back end decides what parses.
target_link_libraries(updates_tests PRIVATE wakecup_test_support wakecup_linux GTest::gtest_main)
gtest_discover_tests(updates_tests TEST_PREFIX updates_ DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
