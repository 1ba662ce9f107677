# The PC's platform files (CMake takes this folder unless another platform
# is chosen): the fill of pixel pairs the SDL-free core uses, the hooks of
# the framework's modules, and no portable files of its own.
set(ZEL_PLATFORM_CORE_FILES zel_fill_host.cpp)
set(ZEL_PLATFORM_FILES zel_time_host.cpp zel_screen_host.cpp zel_hw_host.cpp zel_input_host.cpp
                       zel_report_host.cpp)
set(ZEL_PLATFORM_PORTABLE_FILES)
