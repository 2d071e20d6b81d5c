# The resource script of QLNEngineUI. Include this file, then qln_add_engine_resources(target)
# for each program that carries the resources: it adds the script and makes the target
# rebuild whenever a picture, an icon or the manifest changes.
set(QLN_ENGINE_RC "${CMAKE_CURRENT_LIST_DIR}/QLNEngineUI.rc")
file(GLOB QLN_ENGINE_PICTURES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/pictures/*/*.jpg")
set(QLN_ENGINE_RESOURCE_FILES
    ${QLN_ENGINE_PICTURES}
    "${CMAKE_CURRENT_LIST_DIR}/QLNEngineUI.ico"
    "${CMAKE_CURRENT_LIST_DIR}/QLNEngineUISmall.ico"
    "${CMAKE_CURRENT_LIST_DIR}/QLNEngineUI.manifest"
    "${CMAKE_CURRENT_LIST_DIR}/EngineResources.h")

function(qln_add_engine_resources target)
    target_sources(${target} PRIVATE "${QLN_ENGINE_RC}")
    # Source properties belong to the calling directory, which is where the target lives.
    set_property(SOURCE "${QLN_ENGINE_RC}" APPEND PROPERTY OBJECT_DEPENDS ${QLN_ENGINE_RESOURCE_FILES})
endfunction()
