# The running program's control interface on the session bus.
set(WAKECUP_CONTROL_DIR ${CMAKE_CURRENT_LIST_DIR})
target_sources(wakecup_linux PRIVATE
    ${WAKECUP_CONTROL_DIR}/ControlInterface.cpp
    # For moc.
    ${WAKECUP_CONTROL_DIR}/ControlInterface.h
)
target_link_libraries(wakecup_linux PUBLIC wakecup_core Qt6::DBus)
