# The earlier release: a second libtarnwick.so, in <build>/earlier, from the same subsystem
# libraries and exports as the current one. Only src/platform/release.cpp differs: it is
# linked in directly, compiled with TW_EARLIER_RELEASE=1, so that its earlier_release()
# answers true and the current release's copy in tw_platform is never pulled from the archive.
# The host loads it with --lib <build>/earlier/libtarnwick.so.
add_library(tarnwick-earlier SHARED $<TARGET_OBJECTS:tw_module>
    ${PROJECT_SOURCE_DIR}/src/platform/release.cpp)
target_compile_definitions(tarnwick-earlier PRIVATE TW_EARLIER_RELEASE=1)
target_link_libraries(tarnwick-earlier PRIVATE tw_options tw_cycle_classes tw_legacy ${CMAKE_DL_LIBS})
target_link_options(tarnwick-earlier PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/src/module/exports.map"
    "LINKER:--no-undefined")
set_target_properties(tarnwick-earlier PROPERTIES
    OUTPUT_NAME tarnwick
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/earlier
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/module/exports.map)
