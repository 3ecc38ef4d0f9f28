# Sources of the basics library, shared by the native build (basics/CMakeLists.txt)
# and the Windows build of the host core (host/windows/CMakeLists.txt).
# search/wasm/build.sh compiles the same files (all but gzip) to WebAssembly.
# ORDAVIA_BASICS_DIR is basics/.
set(ORDAVIA_BASICS_SOURCES utf8.cpp json.cpp)
list(TRANSFORM ORDAVIA_BASICS_SOURCES PREPEND "${ORDAVIA_BASICS_DIR}/")
