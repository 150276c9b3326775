# Gives a Windows executable its icon, its version resource and its application manifest
# (packaging/windows/program.*.in).
#   torvidane_windows_resources(target "What it is, for Properties > Details")
function(torvidane_windows_resources target description)
    set(RC_NAME ${target})
    set(RC_DESCRIPTION "${description}")
    set(RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${RC_MANIFEST}
        @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${TORVIDANE_ICO};${RC_MANIFEST}")
    add_dependencies(${target} torvidane-icon)
endfunction()
