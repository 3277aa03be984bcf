# Resources of the Windows programs: version, icon and manifest, beside the
# texts of res/strings.rc. The version comes from project() and the copyright
# line from LICENSE, so neither is written twice.
set(LORVEX_RESOURCE_BUILD_DIR "${CMAKE_BINARY_DIR}/res")

file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" LORVEX_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT LORVEX_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
configure_file("${PROJECT_SOURCE_DIR}/res/version.h.in"
  "${LORVEX_RESOURCE_BUILD_DIR}/lorvex_version.h" @ONLY)

set(LORVEX_ICON "${LORVEX_RESOURCE_BUILD_DIR}/lorvex.ico")
add_custom_command(OUTPUT "${LORVEX_ICON}"
  COMMAND python3 "${PROJECT_SOURCE_DIR}/tools/make-icon" "${LORVEX_ICON}"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/make-icon"
  COMMENT "Drawing the program icon"
  VERBATIM)
add_custom_target(lorvex_icon DEPENDS "${LORVEX_ICON}")

# Adds the resource script SCRIPT (in res/) to TARGET, rebuilt whenever a file
# it takes in changes: windres leaves no list of them.
function(lorvex_add_resources target script)
  set(res "${PROJECT_SOURCE_DIR}/res")
  target_sources(${target} PRIVATE "${res}/${script}")
  set_source_files_properties("${res}/${script}" PROPERTIES
    INCLUDE_DIRECTORIES "${res};${LORVEX_RESOURCE_BUILD_DIR}"
    OBJECT_DEPENDS "${LORVEX_ICON};${LORVEX_RESOURCE_BUILD_DIR}/lorvex_version.h;${res}/version_info.rc;${res}/strings.rc;${res}/resource.h;${res}/lorvex.exe.manifest;${res}/lorvex-convert.exe.manifest")
  add_dependencies(${target} lorvex_icon)
endfunction()
