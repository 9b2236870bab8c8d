# The desktop side of the Linux back end: tray status item, menu, alerts, appearance, one
# instance per session and the termination signals.
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAKECUP_XCB REQUIRED IMPORTED_TARGET xcb)

set(WAKECUP_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})
target_sources(wakecup_linux PRIVATE
    ${WAKECUP_DESKTOP_DIR}/DesktopAppearance.cpp
    ${WAKECUP_DESKTOP_DIR}/GraphicalSession.cpp
    ${WAKECUP_DESKTOP_DIR}/QtAlertPresenter.cpp
    ${WAKECUP_DESKTOP_DIR}/QtApplication.cpp
    ${WAKECUP_DESKTOP_DIR}/QtMenu.cpp
    ${WAKECUP_DESKTOP_DIR}/SingleInstance.cpp
    ${WAKECUP_DESKTOP_DIR}/SniTray.cpp
    ${WAKECUP_DESKTOP_DIR}/TerminationSignals.cpp
    ${WAKECUP_DESKTOP_DIR}/TrayIconWidget.cpp
    ${WAKECUP_DESKTOP_DIR}/TrayStatusBar.cpp
    ${WAKECUP_DESKTOP_DIR}/XEmbedTray.cpp
    # Headers with Q_OBJECT, for moc.
    ${WAKECUP_DESKTOP_DIR}/DesktopAppearance.h
    ${WAKECUP_DESKTOP_DIR}/SingleInstance.h
    ${WAKECUP_DESKTOP_DIR}/SniTray.h
)
set_property(TARGET wakecup_linux PROPERTY AUTOMOC ON)
target_link_libraries(wakecup_linux PUBLIC Qt6::Widgets Qt6::Gui Qt6::DBus PRIVATE PkgConfig::WAKECUP_XCB)
