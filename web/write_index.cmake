# cmake -DPAGE=FOLDER -DTEMPLATE=index.html "-DNAMES=title.gif Ship.put ..."
#       "-DSTYLES=page.css;arcade.css" -DPAGE_SCRIPT=page.js
#       -P write_index.cmake:
# writes FOLDER/index.html with the data files' names, a preload link for the game's code and
# for each data file, which gives the loading bar the file's size, and the page's style and
# script written into it.

# The text of `file`, to stand in the page inside a <`element`>: refused when it would end
# that element early.
function(read_inlined file element variable)
    file(READ ${file} text)
    string(TOLOWER "${text}" lowered)
    string(FIND "${lowered}" "</${element}" closing)
    string(FIND "${lowered}" "<!--" comment)
    if(NOT closing EQUAL -1 OR NOT comment EQUAL -1)
        message(FATAL_ERROR "${file} has </${element} or <!--, which would change the page around it")
    endif()
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

set(SKYWARD_DATA_NAMES "${NAMES}")
string(REPLACE " " ";" names "${NAMES}")
set(links "")
foreach(name IN ITEMS skyward.wasm LISTS names)
    file(SIZE ${PAGE}/${name} bytes)
    list(APPEND links
         "<link rel=\"preload\" href=\"${name}\" as=\"fetch\" crossorigin data-bytes=\"${bytes}\">")
endforeach()
list(JOIN links "\n" SKYWARD_PRELOADS)

set(SKYWARD_STYLE "")
foreach(style IN LISTS STYLES)
    read_inlined(${style} style text)
    string(APPEND SKYWARD_STYLE "${text}")
endforeach()
read_inlined(${PAGE_SCRIPT} script SKYWARD_PAGE_SCRIPT)
configure_file(${TEMPLATE} ${PAGE}/index.html @ONLY)
