# Settings panel, Info dictionary, URL parsing and the updater of the Linux back end.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_sources(wakecup_linux PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CupSymbolWidget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InfoFileBundle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QtUrlParser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SoftwareUpdates.cpp
)
target_link_libraries(wakecup_linux PUBLIC wakecup_core Qt6::Widgets)

# The Info dictionary ships beside the program; a copy sits in the build tree's program
# directory so a development build finds it too.
set(WAKECUP_INFO_FILE ${PROJECT_SOURCE_DIR}/data/Info.json)
install(FILES ${WAKECUP_INFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/wakecup)
file(GENERATE OUTPUT $<TARGET_FILE_DIR:wakecup>/Info.json INPUT ${WAKECUP_INFO_FILE})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${WAKECUP_INFO_FILE})
