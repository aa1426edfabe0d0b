# Writes the module-definition file of a PE image's export table with gendef
# (mingw-w64-tools), for llvm-dlltool to make an import library of it:
#   cmake -DGENDEF=gendef -DIMAGE=node.exe -DOUTPUT=node.def -P export_definitions.cmake
# gendef's warnings about data exports that it cannot type ("$$Q" names) are
# harmless; they go to OUTPUT.log.
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${GENDEF} - ${IMAGE}
  OUTPUT_FILE ${OUTPUT}.partial ERROR_FILE ${OUTPUT}.log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gendef ${IMAGE} failed (${status}): see ${OUTPUT}.log")
endif()
file(RENAME ${OUTPUT}.partial ${OUTPUT})
