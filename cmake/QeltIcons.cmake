# The programs' icons built into their windows, as the fallback for when the
# icon theme does not have them (a build tree, a program not installed). The
# 48 px pictures are rendered from the scalable icons when the build is
# configured, so that the resource compiler finds them in place.
find_program(QELT_RSVG_CONVERT rsvg-convert)
set(QELT_ICON_OUT ${CMAKE_BINARY_DIR}/generated/icons)

# qelt_add_window_icon(<target> <id>): the icon data/<id>.svg as the resource
# :/icons/<id>.png of the target.
function(qelt_add_window_icon target id)
    set(svg ${PROJECT_SOURCE_DIR}/data/${id}.svg)
    set(png ${QELT_ICON_OUT}/${id}.png)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg})
    if(NOT QELT_RSVG_CONVERT)
        message(WARNING "rsvg-convert (librsvg2-bin) not found: ${target} has no built-in window icon")
        return()
    endif()
    if(NOT EXISTS ${png} OR ${svg} IS_NEWER_THAN ${png})
        file(MAKE_DIRECTORY ${QELT_ICON_OUT})
        execute_process(COMMAND ${QELT_RSVG_CONVERT} -w 48 -h 48 -o ${png} ${svg}
            RESULT_VARIABLE rendered)
        if(NOT rendered EQUAL 0)
            message(FATAL_ERROR "rsvg-convert could not render ${svg}")
        endif()
    endif()
    qt_add_resources(${target} "${id}_icon" PREFIX "/icons" BASE ${QELT_ICON_OUT} FILES ${png})
endfunction()
