# The skin folder of the build: the skins of res/ plus the pictures rendered
# from the Papirus icon theme (Debian: papirus-icon-theme, librsvg2-bin).
# Nothing is downloaded; the control library finds this folder through
# QM_RENDERED_RES_DIR when no res/ sits beside the executable.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(QM_RSVG_CONVERT rsvg-convert REQUIRED)
find_path(QM_PAPIRUS_DIR index.theme PATHS /usr/share/icons/Papirus NO_DEFAULT_PATH REQUIRED)

set(QM_RES_OUT "${CMAKE_BINARY_DIR}/res")
file(GLOB _qm_skins CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/res/*.xml")
add_custom_command(
  OUTPUT "${QM_RES_OUT}/directions.txt"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QM_RES_OUT}"
  COMMAND ${CMAKE_COMMAND} -E copy ${_qm_skins} "${CMAKE_SOURCE_DIR}/res/LICENSE-pictures.txt" "${QM_RES_OUT}"
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/res/tools/render_pictures.py" "${QM_PAPIRUS_DIR}" "${QM_RES_OUT}"
  DEPENDS "${CMAKE_SOURCE_DIR}/res/tools/render_pictures.py" "${CMAKE_SOURCE_DIR}/res/LICENSE-pictures.txt" ${_qm_skins}
  COMMENT "Rendering the skin pictures"
  VERBATIM)
add_custom_target(qm_pictures DEPENDS "${QM_RES_OUT}/directions.txt")
add_dependencies(qm_platform_ui qm_pictures)
target_compile_definitions(qm_platform_ui PUBLIC QM_RENDERED_RES_DIR="${QM_RES_OUT}")
# The program's picture for the file managers' folder action when the
# program runs from the build folder.
target_compile_definitions(qm_platform_win PRIVATE QM_RENDERED_RES_DIR="${QM_RES_OUT}")
