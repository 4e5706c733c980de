# The shells' completion files, made from the templates in this folder with
# the words engine_completion_data wrote into DATA, into the folder OUT.
# Usage: cmake -DDATA=FILE -DOUT=DIR -P completion/generate.cmake
include(${DATA})
get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
configure_file(${here}/engine.bash.in ${OUT}/engine @ONLY)
configure_file(${here}/engine.zsh.in ${OUT}/_engine @ONLY)
configure_file(${here}/engine.fish.in ${OUT}/engine.fish @ONLY)
