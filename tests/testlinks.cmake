# Makes a folder's test executable reachable under each test's name: a hard link, or a copy
# where the file system has none. Run after every link, as the linker writes a new file.
#   cmake -DEXECUTABLE=<file> -DLINKS=<file;...> -P testlinks.cmake
foreach(link IN LISTS LINKS)
    file(REMOVE ${link})
    file(CREATE_LINK ${EXECUTABLE} ${link} COPY_ON_ERROR)
endforeach()
