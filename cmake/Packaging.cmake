# SPDX-License-Identifier: MIT
# The Debian package (cpack -G DEB), built from a tree configured with the "package" preset
# (prefix /usr), so the program looks for its helper where the package puts it.
set(CPACK_PACKAGE_NAME wakecup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the wakecup developers")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${WAKECUP_PROJECT_URL}")
set(CPACK_PACKAGE_CONTACT "${WAKECUP_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep the computer awake from the system tray")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/debian/description)
# Staged with DESTDIR, so the autostart entry can live in /etc.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

# wakecup_VERSION-REVISION_ARCH.deb, the revision naming the release it is built for.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${WAKECUP_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps; Depends adds what every run needs: Qt's desktop
# platforms, its SVG image plugin for the icon, the session bus.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, ${WAKECUP_SVG_PLUGIN_PACKAGE}, dbus")
# The closed-lid mode's helper runs through sudo (its rule installed once with pkexec) and
# switches logind's lid handling; upower reports the lid and the battery; qt6-wayland for Wayland
# sessions without X11; the GTK platform theme makes menus and dialogs follow GTK desktops (XFCE,
# MATE, Cinnamon, GNOME), where Qt would otherwise draw its own Fusion style.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "sudo, pkexec | policykit-1, systemd (>= 252), upower, qt6-wayland, qt6-gtk-platformtheme")
# Where the desktop has no tray of its own (GNOME Shell), the cup needs this extension.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-shell-extension-appindicator")
# The autostart entry is a configuration file; the maintainer scripts remove what the program
# set up at run time (sudoers rules, lid drop-ins), since they name the helper being removed, and
# on upgrade the rules of earlier versions, which name the helper's old command line.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/debian/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
