# skyward_fingerprint(TARGET ROOT SOURCES...): a library TARGET that defines
# programFingerprint from the files SOURCES, whose paths are taken below ROOT. A changed
# file changes it at the next build; the native build and the page's of one tree agree.
function(skyward_fingerprint target root)
    set(sources ${ARGN})
    list(SORT sources)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
    # The list goes by a file: it would not pass through a command line whole.
    set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}.sources)
    file(WRITE ${listing} "${sources}")
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DLISTING=${listing} -DOUTPUT=${output}
                -P ${CMAKE_SOURCE_DIR}/cmake/write_fingerprint.cmake
        DEPENDS ${sources} ${listing} ${CMAKE_SOURCE_DIR}/cmake/write_fingerprint.cmake
        COMMENT "Taking the game's fingerprint")
    add_library(${target} STATIC ${output})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# The files whose change makes another game: the virtual PC, the loaders, the palette module
# and the game.
function(skyward_game_sources out)
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/platform/*.h
        ${CMAKE_SOURCE_DIR}/loaders/*.cpp ${CMAKE_SOURCE_DIR}/loaders/*.h
        ${CMAKE_SOURCE_DIR}/palette/*.cpp ${CMAKE_SOURCE_DIR}/palette/*.h
        ${CMAKE_SOURCE_DIR}/game/*.cpp ${CMAKE_SOURCE_DIR}/game/*.h)
    set(${out} ${sources} PARENT_SCOPE)
endfunction()
