# SPDX-License-Identifier: MIT
# A static library's unresolved calls surface only when a program links it, and then only in the
# members that program happens to pull in. So every library under src/ gets a small program that
# links the whole archive with nothing but what the library itself lists: a call into a library
# it does not list fails the build, whatever the tests use.

function(wakecup_static_libraries_under directory out)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    set(found)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            list(APPEND found ${target})
        endif()
    endforeach()
    foreach(subdirectory IN LISTS subdirectories)
        wakecup_static_libraries_under(${subdirectory} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(wakecup_check_library_links)
    wakecup_static_libraries_under(${PROJECT_SOURCE_DIR} libraries)
    foreach(library IN LISTS libraries)
        get_target_property(folder ${library} SOURCE_DIR)
        if(NOT folder MATCHES "^${PROJECT_SOURCE_DIR}/src/")
            continue()
        endif()
        add_executable(${library}_links ${PROJECT_SOURCE_DIR}/cmake/LinkCheckMain.cpp)
        target_link_libraries(${library}_links PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    endforeach()
endfunction()
