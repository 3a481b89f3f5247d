# Every outside library the project uses, found once.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Test LinguistTools)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC ON)

find_package(Protobuf REQUIRED)
find_package(gRPC CONFIG REQUIRED)
find_program(QUORVEX_GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)

find_package(fmt REQUIRED)
find_package(pugixml REQUIRED)
find_package(Boost REQUIRED)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
add_library(quorvex_lua INTERFACE)
target_link_libraries(quorvex_lua INTERFACE PkgConfig::LUA)

if(QUORVEX_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUORVEX_BENCH)
  find_package(benchmark REQUIRED)
endif()
