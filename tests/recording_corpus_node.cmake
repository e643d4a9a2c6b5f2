# The recordings corpus replayed by the page's build of the game under node (see
# recording_corpus_node.cpp), with the page's data files.
add_executable(recording_corpus_node ${CMAKE_CURRENT_LIST_DIR}/recording_corpus_node.cpp)
target_link_libraries(recording_corpus_node PRIVATE skyward_run)
target_compile_definitions(recording_corpus_node PRIVATE SKYWARD_VERSION="${PROJECT_VERSION}")
# The real file system, for the corpus, the data files and the traces.
# One file, so that node need not fetch the wasm.
target_link_options(recording_corpus_node PRIVATE -sSINGLE_FILE=1 -sENVIRONMENT=node -sNODERAWFS=1
                    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
add_test(NAME recording_corpus_node
         COMMAND node ${CMAKE_BINARY_DIR}/recording_corpus_node.js
                 ${CMAKE_SOURCE_DIR}/tests/recordings ${CMAKE_BINARY_DIR}/web)
