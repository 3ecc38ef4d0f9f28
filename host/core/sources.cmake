# The core's sources and tests, shared by the native build (host/CMakeLists.txt) and
# the Windows build (host/windows/CMakeLists.txt). ORDAVIA_CORE_DIR is host/core.
set(ORDAVIA_CORE_SOURCES
  z85.cpp secure_random.cpp bridge.cpp config.cpp navigation.cpp drops.cpp
  protocol.cpp downloads.cpp startup.cpp bundle/asset_bundle.cpp)
list(TRANSFORM ORDAVIA_CORE_SOURCES PREPEND "${ORDAVIA_CORE_DIR}/")

set(ORDAVIA_CORE_TEST_SOURCES
  z85_test.cpp bridge_test.cpp bundle/bundle_test.cpp protocol_test.cpp downloads_test.cpp
  navigation_test.cpp drops_test.cpp platform_test.cpp startup_test.cpp)
list(TRANSFORM ORDAVIA_CORE_TEST_SOURCES PREPEND "${ORDAVIA_CORE_DIR}/")
