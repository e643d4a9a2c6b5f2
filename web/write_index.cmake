# cmake -DPAGE=FOLDER -DTEMPLATE=index.html "-DNAMES=title.gif Ship.put ..." -P write_index.cmake:
# writes FOLDER/index.html with the data files' names and a preload link for the game's code
# and for each data file, which gives the loading bar the file's size.
set(SKYWARD_DATA_NAMES "${NAMES}")
string(REPLACE " " ";" names "${NAMES}")
set(links "")
foreach(name IN ITEMS skyward.wasm LISTS names)
    file(SIZE ${PAGE}/${name} bytes)
    list(APPEND links
         "<link rel=\"preload\" href=\"${name}\" as=\"fetch\" crossorigin data-bytes=\"${bytes}\">")
endforeach()
list(JOIN links "\n" SKYWARD_PRELOADS)
configure_file(${TEMPLATE} ${PAGE}/index.html @ONLY)
