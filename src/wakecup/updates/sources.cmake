# Software updates and the settings panel's content.
target_sources(wakecup_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../Base64Coding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ContentView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../SoftwareUpdateConfiguration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../SparkleUpdateController.cpp
)
