# The Windows programs: kanaro.exe (windowed) and kanaro-pipe.exe (console)
# on the Win32 platform layer, linked so that they need no DLL beyond
# Windows' own.

enable_language(RC)

# The application object (kanaro_app) is built on the framework's WinApp.
kanaro_layer_library(kanaro_platform platform
  src/platform/win32/text_encoding.cpp
  src/platform/win32/command_line.cpp
  src/platform/win32/hand_off.cpp
  src/platform/win32/files.cpp
  src/platform/win32/win32_platform.cpp
  src/platform/win32/framework.cpp
  src/platform/clipboard_formats.cpp
)

# The dialogs of kanaro.exe and their resources.
kanaro_layer_library(kanaro_dialogs app
  src/app/win32/about_dialog.cpp
  src/app/win32/completion_dialog.cpp
  src/app/win32/kanaro_platform.cpp
)
target_link_libraries(kanaro_dialogs PUBLIC kanaro_app)
set(KANARO_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/app/win32/kanaro.rc)
set_property(SOURCE ${KANARO_RESOURCES} APPEND PROPERTY OBJECT_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/app/win32/kanaro.ico
  ${CMAKE_CURRENT_SOURCE_DIR}/src/app/win32/resource.h)

add_executable(kanaro WIN32 src/app/win32/main_kanaro_win32.cpp ${KANARO_RESOURCES})
target_link_libraries(kanaro PRIVATE kanaro_dialogs)

add_executable(kanaro-pipe src/app/win32/main_pipe_win32.cpp)
target_link_libraries(kanaro-pipe PRIVATE kanaro_app)
