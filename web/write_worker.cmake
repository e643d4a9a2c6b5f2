# cmake -DPAGE=FOLDER -DTEMPLATE=sw.js.in -P write_worker.cmake: writes FOLDER/sw.js, the
# page's service worker, with the list of every other file in FOLDER and a version drawn from
# their contents, so that a build that changes any of them gives the worker a new cache.
# sw.js is rewritten only when that changes, and browsers take a new worker only then.
file(GLOB_RECURSE names RELATIVE ${PAGE} ${PAGE}/*)
list(REMOVE_ITEM names sw.js)
list(SORT names)
set(fingerprints "")
set(PAGE_FILES "")
foreach(name IN LISTS names)
    file(SHA256 ${PAGE}/${name} hash)
    string(APPEND fingerprints "${name} ${hash}\n")
    string(APPEND PAGE_FILES "    '${name}',\n")
endforeach()
string(SHA256 version "${fingerprints}")
string(SUBSTRING ${version} 0 16 PAGE_VERSION)
configure_file(${TEMPLATE} ${PAGE}/sw.js @ONLY)
