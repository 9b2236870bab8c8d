# System services of the Linux back end: desktop and logind inhibitors, UPower lid events, DRM
# displays, thermal zones, pkexec and desktop notifications.
find_package(Qt6 REQUIRED COMPONENTS Core Gui DBus)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAKECUP_X11 REQUIRED IMPORTED_TARGET x11 xext)
pkg_check_modules(WAKECUP_SDBUS REQUIRED IMPORTED_TARGET libsystemd)

target_sources(wakecup_linux PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DBusPowerManagement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DesktopNotifications.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FixedEnvironmentProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinuxWording.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogindLidSwitch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PkexecAdminShell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenChangeNotifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SysfsDisplayList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SysfsThermalState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemServices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UPowerRegistry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/X11DisplayPower.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XfconfLidLever.cpp
)
set_property(TARGET wakecup_linux PROPERTY AUTOMOC ON)
target_link_libraries(wakecup_linux PUBLIC Qt6::Core Qt6::Gui Qt6::DBus PkgConfig::WAKECUP_X11
    PkgConfig::WAKECUP_SDBUS)

# The helper the sudoers rule names is the installed one; see src/tools/pmset.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/SystemServices.cpp PROPERTIES
    COMPILE_DEFINITIONS
    "WAKECUP_INSTALL_PREFIX=\"${CMAKE_INSTALL_PREFIX}\";WAKECUP_HELPER_PATH=\"${CMAKE_INSTALL_FULL_LIBEXECDIR}/wakecup/pmset\"")
