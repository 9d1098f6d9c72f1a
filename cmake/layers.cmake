# The layers of src/, one folder each, and the layers each may use directly.
# What a layer uses, it sees with all that those use in turn.
set(KANARO_LAYERS text settings store convert platform app)
set(KANARO_LAYER_USES_text "")
set(KANARO_LAYER_USES_settings text)
set(KANARO_LAYER_USES_store text)
set(KANARO_LAYER_USES_convert store text settings)
set(KANARO_LAYER_USES_platform text)
set(KANARO_LAYER_USES_app convert settings platform)

# Each layer's folder gets an include root of its own in the build tree,
# ${KANARO_INCLUDE_ROOTS}/NAME, holding one link NAME to the folder, so that
# "NAME/x.h" is found there and nothing else is. A target sees the roots of
# its own layer and of the layers it uses, never src/ as a whole: an include
# across an edge the table does not hold fails to compile.
set(KANARO_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# kanaro_include_root(NAME FOLDER): the include root NAME, whose NAME/ is FOLDER.
function(kanaro_include_root name folder)
  set(link ${KANARO_INCLUDE_ROOTS}/${name}/${name})
  file(MAKE_DIRECTORY ${KANARO_INCLUDE_ROOTS}/${name})
  file(REMOVE ${link})
  file(CREATE_LINK ${folder} ${link} SYMBOLIC)
endfunction()

foreach(layer IN LISTS KANARO_LAYERS)
  kanaro_include_root(${layer} ${PROJECT_SOURCE_DIR}/src/${layer})
endforeach()

# kanaro_layer_library(TARGET LAYER SOURCE...): a static library of LAYER's
# sources. It and whatever links it see LAYER's root and those of the layers
# LAYER uses, whose libraries kanaro_LAYER it links.
function(kanaro_layer_library target layer)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${KANARO_INCLUDE_ROOTS}/${layer})
  foreach(used IN LISTS KANARO_LAYER_USES_${layer})
    target_link_libraries(${target} PUBLIC kanaro_${used})
  endforeach()
endfunction()

# The edges for tests/layers_test.sh, as LAYER=USED,USED... arguments.
set(KANARO_LAYER_EDGES)
foreach(layer IN LISTS KANARO_LAYERS)
  string(REPLACE ";" "," used "${KANARO_LAYER_USES_${layer}}")
  list(APPEND KANARO_LAYER_EDGES "${layer}=${used}")
endforeach()
